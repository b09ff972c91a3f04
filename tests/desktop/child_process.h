#pragma once

// A program the desktop tests run as a child process, with its standard input
// and output on pipes: lines sent, lines read back within a time limit, ended
// by a signal of the test's choice and, at the latest, when this goes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvaro::testing {

class ChildProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // argv[0] is the program's path; environment is added to the test's own.
    // endSignal ends it when this goes, unless it has ended before.
    ChildProcess(std::vector<std::string> argv, const Environment& environment = {},
                 int endSignal = SIGTERM)
        : endSignal_(endSignal) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (const auto& [name, value] : environment)
                setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ChildProcess() {
        closeInput();
        end(endSignal_);
        if (output_ >= 0)
            close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // The next line it prints, or nothing when none comes in time.
    std::optional<std::string>
    readLine(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd fd{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[256];
            const ssize_t got = read(output_, chunk, sizeof chunk);
            if (got <= 0)
                return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }
    std::optional<std::string> ask(const std::string& command) {
        send(command);
        return readLine();
    }
    void closeInput() {
        if (input_ >= 0)
            close(input_);
        input_ = -1;
    }
    void signal(int number) { kill(pid_, number); }
    // Ends it with the signal (0: waits for it to end by itself).
    void end(int signal) {
        if (pid_ <= 0)
            return;
        if (signal)
            kill(pid_, signal);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int endSignal_;
    std::string buffer_;
};

} // namespace kelvaro::testing
