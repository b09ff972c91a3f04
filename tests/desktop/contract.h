#pragma once

// What the contract suites share: each runs its tests once per backend, on a
// fixture type per backend that says its own name, and GoogleTest names each
// run after it (SomeContract/Headless.Test, SomeContract/X11.Test).

#include <string>

namespace kelvaro::testing {

struct BackendName {
    template <class Backend> static std::string GetName(int) { return Backend::name; }
};

} // namespace kelvaro::testing
