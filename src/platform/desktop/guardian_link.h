#pragma once

// Desktop backend: Kelvaro's end of the link to its guardian process.
// Implements: starting kelvaro-guardian in a session of its own with one end of
// a sequenced-packet socket pair, telling it (from any thread, never waiting)
// where the display's own ramps are saved, which X connection of the key tap
// holds keyboards, that the tap is alive, and which keys the tap typed and has
// not released; starting a new guardian, told the whole state again, when the
// last one dies (at most a few times a minute). Closing the link (or Kelvaro
// dying) ends the guardian once its duties are done.
// Before the first guardian starts, it waits (up to 3 s) for the guardian of
// the last run on this display to finish putting things back.
// Does not implement: anything the guardian does (src/guardian/main.cpp).

#include "platform/error_sink.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kelvaro::desktop {

class GuardianLink {
public:
    // With an empty program the link starts nothing and every call does nothing.
    // A guardian that cannot start, or keeps dying, is said on errors (from the
    // thread that watches it, too).
    explicit GuardianLink(std::filesystem::path program,
                          std::chrono::milliseconds tapTimeout = std::chrono::seconds(3),
                          ErrorSink errors = writeErrorLine);
    ~GuardianLink();
    GuardianLink(const GuardianLink&) = delete;
    GuardianLink& operator=(const GuardianLink&) = delete;

    // $KELVARO_GUARDIAN, else kelvaro-guardian beside the running program, else
    // where the install rules put it from the program's folder (by default
    // ../libexec/kelvaro/); empty when none is there, which is said on errors.
    static std::filesystem::path defaultProgram(const ErrorSink& errors = writeErrorLine);

    void rampsSaved(const std::filesystem::path& file);
    // resource: an X resource of the tap's connection; 0 when it holds nothing.
    void tapHolding(unsigned long resource);
    void tapAlive();
    void retypedKeys(const std::map<int, int>& down);

    // The process id of the guardian running now, or -1.
    int guardianPid() const;

private:
    bool spawn();
    void sendLocked(const std::string& message);
    void sendStateLocked();
    void watch();
    void say(const std::string& line) const;

    std::filesystem::path program_;
    std::chrono::milliseconds tapTimeout_;
    ErrorSink errors_;
    mutable std::mutex lock_;
    int socket_ = -1;
    int pid_ = -1;
    int stopFd_ = -1;
    std::string ramps_;
    unsigned long tapResource_ = 0;
    std::string keys_ = "keys";
    std::thread watcher_;
};

} // namespace kelvaro::desktop
