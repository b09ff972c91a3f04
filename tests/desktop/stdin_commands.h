#pragma once

// A driver program's commands: one a line on standard input, read from the Qt
// event loop, each handed to a function as it completes; the loop quits when
// standard input closes.

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <functional>
#include <string>

namespace kelvaro::testing {

class StdinCommands {
public:
    explicit StdinCommands(std::function<void(const std::string&)> run) : run_(std::move(run)) {
        QObject::connect(&input_, &QSocketNotifier::activated, [this] { read(); });
    }

private:
    void read() {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending_.append(chunk, static_cast<size_t>(got));
        for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            const std::string command = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            run_(command);
        }
    }

    std::function<void(const std::string&)> run_;
    std::string pending_;
    QSocketNotifier input_{STDIN_FILENO, QSocketNotifier::Read};
};

} // namespace kelvaro::testing
