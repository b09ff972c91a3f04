/*
 * Starts a headless sway for one test in a fresh folder under /tmp and waits until it can be used,
 * or records in why_ why it cannot. The constructor writes a config file, spawns sway in its own
 * process group with all output sent to a log file, and polls every 20 ms for up to 30 s until the
 * IPC socket appears (and, when Xwayland is asked for, the display file too). Callers should check
 * whyNot() before using the socket accessors. The destructor stops the whole process group and
 * removes the folder, and commands() reads back from the debug log the commands sway handled.
 */
#pragma once

// A headless sway for tests: its own runtime folder, its IPC socket and
// Wayland socket, and its debug log, in which sway names every command it
// handles. sway refuses to run as root, so as root it runs as "nobody" (the
// folder is handed to that user). Xwayland is started with it when asked.

#include <fcntl.h>
#include <glob.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Passed to posix_spawnp, so runuser and env start with this process's environment; env -i then
// clears it for sway itself.
extern char** environ;

namespace kelvaro::desktop::testing {

class HeadlessSway {
public:
    // Each early return leaves pid_ at -1, so stop() does nothing. runtime_ is still empty if
    // mkdtemp fails, so the destructor removes nothing.
    explicit HeadlessSway(bool xwayland = false) {
        if (access("/usr/bin/sway", X_OK) != 0) {
            why_ = "sway is not installed";
            return;
        }
        char folder[] = "/tmp/kelvaro-sway-XXXXXX";
        if (!mkdtemp(folder)) {
            why_ = "no temporary folder";
            return;
        }
        runtime_ = folder;
        std::vector<std::string> command;
        // As root the command is prefixed with runuser, and the folder is first handed to nobody
        // so that sway can create its sockets in it.
        if (geteuid() == 0) {
            const passwd* user = getpwnam("nobody");
            if (!user || chown(folder, user->pw_uid, user->pw_gid) != 0) {
                why_ = "sway refuses root, and the user nobody cannot be used";
                return;
            }
            command = {"runuser", "-u", "nobody", "--"};
        }
        {
            std::ofstream config(runtime_ / "config");
            // With Xwayland, sway's exec writes its $DISPLAY into the display file; xDisplay()
            // reads that file, and the wait loop below needs it to be non-empty.
            config << (xwayland ? "xwayland force\n" : "xwayland disable\n");
            // The X display sway's Xwayland took, for the tests' clients.
            if (xwayland)
                config << "exec echo $DISPLAY > " << (runtime_ / "display").string() << "\n";
        }
        // The config is created by this process, possibly as root, so it is made readable by
        // everyone so that sway running as nobody can open it.
        std::filesystem::permissions(runtime_ / "config", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
        const std::string log = (runtime_ / "log").string();
        std::vector<std::string> full = command;
        // env -i drops the inherited environment. sway gets only PATH, the private runtime folder
        // and headless, device-free, pixman wlroots settings, and -d makes the debug log that
        // commands() parses.
        const std::vector<std::string> swayCommand = {"env",
                                                      "-i",
                                                      "PATH=/usr/bin:/bin",
                                                      "XDG_RUNTIME_DIR=" + runtime_.string(),
                                                      "WLR_BACKENDS=headless",
                                                      "WLR_LIBINPUT_NO_DEVICES=1",
                                                      "WLR_RENDERER=pixman",
                                                      "sway",
                                                      "-d",
                                                      "-c",
                                                      (runtime_ / "config").string()};
        full.insert(full.end(), swayCommand.begin(), swayCommand.end());
        std::vector<char*> argv;
        for (auto& part : full)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File descriptor 1 goes to the log file and 2 is a copy of it, so both stdout and stderr
        // end up in the log.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Its own process group, so that it and its Xwayland go together.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // With no group set explicitly, the child leads a new process group whose id is its pid,
        // so kill(-pid_) reaches runuser, sway and Xwayland alike.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            if (!ipcSocket().empty() && (!xwayland || !xDisplay().empty()))
                return;
            // A child that has already exited is reaped here and the wait stops early. Both this
            // case and the 30 s timeout fall through to the error message below.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(20000);
        }
        why_ = "headless sway did not start (see " + log + ")";
        stop();
    }
    ~HeadlessSway() {
        stop();
        if (!runtime_.empty())
            std::filesystem::remove_all(runtime_);
    }

    // Empty when sway runs; otherwise why it does not.
    const std::string& whyNot() const { return why_; }
    // Takes the first file matching sway-ipc.*.sock in the runtime folder, or an empty string if
    // there is none yet.
    std::string ipcSocket() const {
        glob_t found{};
        std::string path;
        if (glob((runtime_ / "sway-ipc.*.sock").c_str(), 0, nullptr, &found) == 0 &&
            found.gl_pathc > 0)
            path = found.gl_pathv[0];
        globfree(&found);
        return path;
    }
    // A fixed name, returned without checking that the socket exists.
    std::string waylandSocket() const { return (runtime_ / "wayland-1").string(); }
    std::string xDisplay() const {
        std::ifstream in(runtime_ / "display");
        std::string display;
        std::getline(in, display);
        return display;
    }
    const std::filesystem::path& runtime() const { return runtime_; }
    // The commands sway handled, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> handled;
        std::ifstream in(runtime_ / "log");
        const std::string mark = "Handling command '";
        // Keeps only lines that end in a quote after the mark, and the substring drops that quote.
        // For example, "Handling command 'seat * hide_cursor 3000'" gives "seat * hide_cursor
        // 3000".
        for (std::string line; std::getline(in, line);) {
            const auto at = line.find(mark);
            if (at != std::string::npos && line.back() == '\'')
                handled.push_back(
                    line.substr(at + mark.size(), line.size() - at - mark.size() - 1));
        }
        return handled;
    }

private:
    void stop() {
        if (pid_ <= 0)
            return;
        // SIGTERM goes to the whole group, then there are 10 s of polling. After that comes
        // SIGKILL and a blocking waitpid, so the child is always reaped before pid_ is reset.
        kill(-pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            usleep(20000);
        }
        pid_ = -1;
    }

    std::filesystem::path runtime_;
    pid_t pid_ = -1;
    std::string why_;
};

} // namespace kelvaro::desktop::testing
