#pragma once

// Where internal failures go. What the user must see is an alert; anything else
// a service could not do is one line ("kelvaro: ..."), handed to an ErrorSink.
// The desktop backend's sink writes to standard error; a test hands in its own
// and reads the lines.

#include <functional>
#include <string>
#include <string_view>

namespace kelvaro {

// Takes one whole line, without its newline. Called by the thread that met the
// failure (the main thread, the key tap's, the preference writer's, the
// guardian watcher's), so by several at once: a sink must allow that.
using ErrorSink = std::function<void(const std::string& line)>;

// Writes line and a newline to standard error in one write(2), so that the
// lines of different threads, and of the guardian sharing the stream, never
// run into each other. A line break inside line becomes a space.
void writeErrorLine(const std::string& line);

// text as one line: line breaks and other control characters, which a text from
// outside may carry (a path, an errno or bus message, a compositor's answer),
// become spaces; tabs and everything else stay.
std::string oneLine(std::string_view text);

// Hands text to sink as one line; an empty sink is standard error.
void sayError(const ErrorSink& sink, std::string_view text);

} // namespace kelvaro
