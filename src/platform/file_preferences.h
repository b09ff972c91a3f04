#pragma once

// The real preference store: one JSON file, read once and held in memory.
// A set value is visible at once; the file follows on the main queue, so all
// the changes of one action reach it in one atomic write (temporary file in the
// same folder, flush, rename). flush() writes anything still pending.
//
// A file that cannot be parsed is kept aside as "<file>.corrupt-<time>" and the
// store starts empty; a value of a type the store does not know is kept as it
// was and written back unchanged. Every failure is one line on the error sink
// and the store goes on with what it holds in memory.

#include "platform/preferences.h"
#include "platform/run_loop.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace kelvaro {

class FilePreferences : public MemoryPreferences {
public:
    using ErrorSink = std::function<void(const std::string&)>;

    // Without a run loop every change is written at once.
    FilePreferences(std::filesystem::path file, RunLoop* runLoop, ErrorSink errors = {});
    ~FilePreferences() override;

    // $XDG_CONFIG_HOME/kelvaro/preferences.json, or ~/.config/kelvaro/preferences.json.
    static std::filesystem::path defaultPath();

    void setObject(const std::string& key, PropertyValue value) override;
    void removeObjectForKey(const std::string& key) override;

    // Writes pending changes now; true when the file holds what memory holds.
    bool flush();
    const std::filesystem::path& path() const { return file_; }
    // Successful writes of the file so far.
    int writeCount() const { return writes_; }

private:
    void load();
    void changed();
    void report(const std::string& line);

    std::filesystem::path file_;
    RunLoop* runLoop_;
    ErrorSink errors_;
    std::map<std::string, std::string> unknown_; // raw JSON of values the store cannot read
    bool dirty_ = false;
    bool writeQueued_ = false;
    bool lastWriteFailed_ = false;
    bool writable_ = true;
    int writes_ = 0;
    std::shared_ptr<FilePreferences*> self_;
};

// Conversions between the JSON text of a whole store and its values; used by
// the store and by anything that checks a file's content.
bool parsePreferencesJson(const std::string& text, PropertyDictionary& values,
                          std::map<std::string, std::string>& unknown);
std::string preferencesToJson(const PropertyDictionary& values,
                              const std::map<std::string, std::string>& unknown);

} // namespace kelvaro
