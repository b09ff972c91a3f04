#include "platform/error_sink.h"

#include <unistd.h>

#include <cerrno>

namespace kelvaro {

std::string oneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f)
            c = ' ';
    }
    return line;
}

void writeErrorLine(const std::string& line) {
    const std::string text = oneLine(line) + '\n';
    // One call carries the whole line; only a write cut short by a signal or a
    // full pipe goes on with the rest.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

void sayError(const ErrorSink& sink, std::string_view text) {
    if (sink)
        sink(oneLine(text));
    else
        writeErrorLine(std::string(text));
}

} // namespace kelvaro
