#pragma once

// The real preference store: one JSON file, read once and held in memory.
// A set value is visible at once; the file follows on the main queue, so all
// the changes of one action reach it in one atomic write (temporary file in the
// same folder, flush, fsync, rename, fsync of the folder). A symlinked file
// stays a symlink: its target is replaced, in the target's own folder, and the
// file keeps its mode. flush() writes anything still pending.
//
// With a run loop the main thread only makes the JSON text; one writer thread
// owned by the store does the file work, so a slow disk never holds up the
// main thread (whose answers the key tap waits for). Writes keep their order,
// and of several texts waiting for a slow disk only the newest is written.
// The main thread waits for the disk only in flush() and the destructor.
// A burst of changes (a slider dragged) is handed to the writer at most once
// every writeInterval seconds; the last of them follows within that interval.
// Without a run loop every change is written at once, on the caller's thread.
//
// A file that cannot be parsed (or nested deeper than maxNesting) is kept aside
// as "<file>.corrupt-<time>" ("-2", "-3" ... added when that name is taken) and
// the store starts empty. Anything but a regular file in its place (a FIFO, a
// device, a folder) is neither read nor replaced, and the store starts empty.
// A value of a type the store does not know is kept as it was and written back
// unchanged. Every failure is one line on the error sink (once for a run of
// failed writes) and the store goes on with what it holds in memory; a file
// that could not be read is never overwritten.

#include "platform/error_sink.h"
#include "platform/preferences.h"
#include "platform/run_loop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kelvaro {

class FilePreferences : public MemoryPreferences {
public:
    // errors hears a failed write from the thread that writes (the writer
    // thread when there is a run loop) and a file that cannot be read from the
    // constructing thread; the store never makes two calls at once.
    FilePreferences(std::filesystem::path file, RunLoop* runLoop,
                    ErrorSink errors = writeErrorLine);
    // Writes what is pending, waiting for the writer, and stops it.
    ~FilePreferences() override;
    FilePreferences(const FilePreferences&) = delete;
    FilePreferences& operator=(const FilePreferences&) = delete;

    // $XDG_CONFIG_HOME/kelvaro/preferences.json, or ~/.config/kelvaro/preferences.json.
    static std::filesystem::path defaultPath();

    // Arrays and dictionaries inside one another deeper than this make a file unparsable.
    static constexpr int maxNesting = 256;
    // The shortest time between two texts handed to the writer.
    static constexpr double writeInterval = 0.25;

    void setObject(const std::string& key, PropertyValue value) override;
    void removeObjectForKey(const std::string& key) override;

    // Writes pending changes now (waiting for the writer thread, and trying a
    // failed write again); true when the file holds what memory holds.
    bool flush();
    const std::filesystem::path& path() const { return file_; }
    // Successful writes of the file so far.
    int writeCount() const { return writes_.load(); }

protected:
    // The step that makes the written temporary file durable (::fsync by
    // default); tests put a slow or failing disk in its place. It answers 0 or
    // -1 with errno set. syncFolder does the same for the folder after the
    // rename (::fsync when empty).
    using SyncStep = std::function<int(int fd)>;
    FilePreferences(std::filesystem::path file, RunLoop* runLoop, ErrorSink errors, SyncStep sync,
                    SyncStep syncFolder = {});
    // Texts handed to the writer so far.
    std::uint64_t textsHanded();

private:
    void load();
    void changed();
    void handOff();
    bool writeFile(const std::string& text);
    std::string syncFolder(const std::filesystem::path& folder);
    void writerLoop();
    // Writes the pending text; called with the lock held, dropped around the disk work.
    void writePending(std::unique_lock<std::mutex>& lock);
    void waitForWriter(std::unique_lock<std::mutex>& lock);
    void report(const std::string& line);

    std::filesystem::path file_;
    RunLoop* runLoop_;
    ErrorSink errors_;
    SyncStep sync_;
    SyncStep syncFolder_;
    std::map<std::string, std::string> unknown_; // raw JSON of values the store cannot read
    bool dirty_ = false;                         // memory holds changes not yet handed to a write
    bool writeQueued_ = false;
    double lastHandOff_ = -1e300; // run-loop time of the last text handed to the writer
    bool writable_ = true;
    bool lastWriteFailed_ = false; // touched only by the thread that writes
    std::atomic<int> writes_ = 0;
    std::shared_ptr<FilePreferences*> self_;

    // Between the main thread and the writer thread.
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::optional<std::string> pending_; // the newest text not yet taken by the writer
    std::uint64_t handed_ = 0;           // texts handed to the writer so far
    std::uint64_t pendingNumber_ = 0;    // which of them pending_ is
    std::uint64_t finished_ = 0;         // the last one whose write has ended
    bool finishedOk_ = true;             // and whether that write succeeded
    bool stopping_ = false;
    std::thread writer_;
};

// Conversions between the JSON text of a whole store and its values; used by
// the store and by anything that checks a file's content.
bool parsePreferencesJson(const std::string& text, PropertyDictionary& values,
                          std::map<std::string, std::string>& unknown);
std::string preferencesToJson(const PropertyDictionary& values,
                              const std::map<std::string, std::string>& unknown);

} // namespace kelvaro
