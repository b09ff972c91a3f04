// The error sink's default: one line, one write, whatever the text carries.

#include "platform/error_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kelvaro {
namespace {

TEST(ErrorSink, ATextFromOutsideBecomesOneLine) {
    // Each row pairs an input text with the line it must become. Each line break or other control
    // byte turns into one space, so "\r\n" gives two spaces. The tab row, the row before the empty
    // one and the empty row come back unchanged. The NUL row is built with an explicit length of
    // 8, so the embedded NUL byte is kept instead of ending the string.
    const std::pair<std::string, std::string> rows[] = {
        {"kelvaro: plain", "kelvaro: plain"},
        {"a\nb", "a b"},
        {"a\r\nb\n", "a  b "},
        {"form\ffeed and \vtab", "form feed and  tab"},
        {"tab\tkept", "tab\tkept"},
        {"\x1b[31mred", " [31mred"},
        {"del\x7f", "del "},
        {std::string("nul\0byte", 8), "nul byte"},
        {"Gr\xc3\xb6\xc3\x9f"
         "e \xe2\x80\x94 kept",
         "Gr\xc3\xb6\xc3\x9f"
         "e \xe2\x80\x94 kept"},
        {"", ""},
    };
    // Every row is checked three ways: through oneLine, through sayError with a collecting
    // callback, and through sayError with an empty callback, which must write the line plus one
    // newline to standard error.
    for (const auto& [text, line] : rows) {
        EXPECT_EQ(oneLine(text), line) << ::testing::PrintToString(text);
        std::vector<std::string> said;
        sayError([&](const std::string& l) { said.push_back(l); }, text);
        EXPECT_EQ(said, std::vector<std::string>{line}) << ::testing::PrintToString(text);
        ::testing::internal::CaptureStderr();
        sayError({}, text);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line + "\n")
            << ::testing::PrintToString(text);
    }
}

// Lines said at once by several threads reach standard error whole, each on
// its own line.
TEST(ErrorSink, LinesFromManyThreadsDoNotRunIntoEachOther) {
    constexpr int kThreads = 4;
    constexpr int kLines = 400;
    // Each line carries its thread and index, then 40 to 99 copies of a letter chosen by the
    // thread. If two writes interleaved, the resulting line would match no expected key.
    const auto lineOf = [](int thread, int i) {
        return "kelvaro: thread " + std::to_string(thread) + " line " + std::to_string(i) + " " +
               std::string(static_cast<std::size_t>(40 + i % 60), static_cast<char>('a' + thread));
    };
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                writeErrorLine(lineOf(t, i));
        });
    for (auto& thread : threads)
        thread.join();
    std::istringstream written(::testing::internal::GetCapturedStderr());

    // Comparing counts in maps ignores the order in which the threads' lines arrive. A torn,
    // merged, duplicated or lost line still changes a count.
    std::map<std::string, int> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            ++expected[lineOf(t, i)];
    std::map<std::string, int> seen;
    for (std::string line; std::getline(written, line);)
        ++seen[line];
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace kelvaro
