// What the login item promises the logic, run on the headless stand-in and on
// the XDG autostart entry in a configuration folder of the test's own:
// registering starts the running program at login, once however often it is
// asked, unregistering stops that and is no failure when nothing is
// registered, and a registration that cannot be made says why in one line and
// registers nothing. The entry's own ways are login_items_test.cpp.

#include "platform/desktop/login_items.h"
#include "platform/headless/login_items.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "desktop/contract.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

// The stand-in: the test makes registration fail.
struct HeadlessUser {
    static constexpr const char* name = "Headless";
    headless::HeadlessLoginItems items;

    int startedAtLogin() const { return items.registered ? 1 : 0; }
    void makeRegistrationImpossible() { items.failure = "cannot write the entry"; }
};

// The XDG autostart entry, with XDG_CONFIG_HOME a fresh folder while it lives.
struct XdgUser {
    static constexpr const char* name = "Xdg";
    fs::path home;
    std::optional<std::string> previous;
    desktop::DesktopLoginItems items;

    XdgUser() {
        std::string folder = (fs::temp_directory_path() / "kelvaro-login-XXXXXX").string();
        if (mkdtemp(folder.data()))
            home = folder;
        if (const char* value = std::getenv("XDG_CONFIG_HOME"))
            previous = value;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    ~XdgUser() {
        if (previous)
            setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (!home.empty())
            fs::remove_all(home);
    }

    // The files in the autostart folder, each of which must start this very
    // program: a file left over from writing one would count too.
    int startedAtLogin() const {
        const fs::path binary = fs::read_symlink("/proc/self/exe");
        std::error_code error;
        int count = 0;
        for (const auto& file : fs::directory_iterator(home / "autostart", error)) {
            ++count;
            std::ifstream in(file.path());
            std::string exec;
            for (std::string line; std::getline(in, line);)
                if (line.rfind("Exec=", 0) == 0)
                    exec = line.substr(5);
            EXPECT_EQ(exec, binary.string()) << file.path();
        }
        return count;
    }
    // Where the autostart folder belongs there is a file.
    void makeRegistrationImpossible() { std::ofstream(home / "autostart") << "not a folder"; }
};

template <class User> class LoginItemsContract : public ::testing::Test {
protected:
    User user;
};

using Users = ::testing::Types<HeadlessUser, XdgUser>;
TYPED_TEST_SUITE(LoginItemsContract, Users, kelvaro::testing::BackendName);

TYPED_TEST(LoginItemsContract, RegisteringStartsTheProgramAtLoginOnceAndUnregisteringStopsIt) {
    LoginItems& items = this->user.items;
    EXPECT_EQ(this->user.startedAtLogin(), 0);
    EXPECT_EQ(items.registerMainApp(), std::nullopt);
    EXPECT_EQ(this->user.startedAtLogin(), 1);
    EXPECT_EQ(items.registerMainApp(), std::nullopt);
    EXPECT_EQ(this->user.startedAtLogin(), 1);

    EXPECT_EQ(items.unregisterMainApp(), std::nullopt);
    EXPECT_EQ(this->user.startedAtLogin(), 0);
    // Nothing left to remove is no failure.
    EXPECT_EQ(items.unregisterMainApp(), std::nullopt);
    EXPECT_EQ(this->user.startedAtLogin(), 0);
}

TYPED_TEST(LoginItemsContract, ARegistrationThatCannotBeMadeSaysWhyAndRegistersNothing) {
    this->user.makeRegistrationImpossible();
    const auto error = this->user.items.registerMainApp();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->empty());
    EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
    EXPECT_EQ(this->user.startedAtLogin(), 0);
}

} // namespace
} // namespace kelvaro
