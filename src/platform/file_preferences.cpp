#include "platform/file_preferences.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kelvaro {

using nlohmann::json;

namespace {

std::optional<PropertyValue> fromJson(const json& j) {
    switch (j.type()) {
    case json::value_t::boolean:
        return PropertyValue(j.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
        return PropertyValue(j.get<double>());
    case json::value_t::string:
        return PropertyValue(j.get<std::string>());
    case json::value_t::array: {
        PropertyArray array;
        for (const json& element : j) {
            auto v = fromJson(element);
            if (!v)
                return std::nullopt;
            array.push_back(std::move(*v));
        }
        return PropertyValue(std::move(array));
    }
    case json::value_t::object: {
        PropertyDictionary dictionary;
        for (const auto& [key, element] : j.items()) {
            auto v = fromJson(element);
            if (!v)
                return std::nullopt;
            dictionary.emplace(key, std::move(*v));
        }
        return PropertyValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

json toJson(const PropertyValue& v) {
    if (v.isBool())
        return v.asBool();
    if (v.isNumber()) {
        // JSON has no infinities or NaN; they are stored as the nearest finite
        // number (or 0 for NaN) rather than as null, so the key keeps its type.
        double d = v.asNumber();
        if (std::isnan(d))
            d = 0;
        else if (std::isinf(d))
            d = d > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
        return d;
    }
    if (v.isString())
        return v.asString();
    if (v.isArray()) {
        json array = json::array();
        for (const PropertyValue& element : v.asArray())
            array.push_back(toJson(element));
        return array;
    }
    json object = json::object();
    for (const auto& [key, element] : v.asDictionary())
        object[key] = toJson(element);
    return object;
}

// strerror's text through the GNU strerror_r, which the writer thread may call.
std::string errorText(int error) {
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer);
}

std::string timeStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
    return text;
}

// The JSON reader refuses numbers beyond the range of a double (1e999) and
// would throw the whole file away for one of them. Such a number is read as
// the largest double of its sign (or 0 when it underflows), so the key keeps
// its type and every other key its value.
std::string clampOutOfRangeNumbers(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out += c;
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t end = i + 1;
            while (end < text.size() && std::strchr("0123456789+-.eE", text[end]))
                ++end;
            const std::string token = text.substr(i, end - i);
            errno = 0;
            const double value = std::strtod(token.c_str(), nullptr);
            if (errno == ERANGE && std::isinf(value))
                out += value > 0 ? "1.7976931348623157e308" : "-1.7976931348623157e308";
            else if (errno == ERANGE && value == 0)
                out += "0";
            else
                out += token;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Whether no array or object in the text lies more than limit levels deep. The
// reader recurses once per level, so a file deeper than any store ever writes
// is refused before it is parsed.
bool nestingWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The file the store's path names: a symlink is followed, even to a target
// not made yet, so that a write replaces the target and leaves the link.
std::filesystem::path followLinks(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec)))
            break;
        const std::filesystem::path link = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target;
}

// Renames from to the first of name, name-2, name-3 ... that does not exist,
// without ever replacing one: two unparsable files met within the same second
// are both kept.
std::error_code renameAside(const std::filesystem::path& from, const std::string& name,
                            std::filesystem::path& aside) {
    for (int n = 1; n < 1000; ++n) {
        aside = n == 1 ? name : name + "-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return {};
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return {errno, std::generic_category()};
        // A file system without the no-replace rename: look first.
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec)))
            continue;
        std::filesystem::rename(from, aside, ec);
        return ec;
    }
    return std::make_error_code(std::errc::file_exists);
}

} // namespace

bool parsePreferencesJson(const std::string& text, PropertyDictionary& values,
                          std::map<std::string, std::string>& unknown) {
    if (!nestingWithin(text, FilePreferences::maxNesting))
        return false;
    json root = json::parse(clampOutOfRangeNumbers(text), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded() || !root.is_object())
        return false;
    for (const auto& [key, element] : root.items()) {
        if (auto v = fromJson(element))
            values[key] = std::move(*v);
        else
            unknown[key] = element.dump();
    }
    return true;
}

std::string preferencesToJson(const PropertyDictionary& values,
                              const std::map<std::string, std::string>& unknown) {
    json root = json::object();
    for (const auto& [key, raw] : unknown)
        root[key] = json::parse(raw, nullptr, false);
    for (const auto& [key, v] : values)
        root[key] = toJson(v);
    // One key a line for a person reading the file, each value on one line: an
    // indentation per level would grow with the square of the depth.
    if (root.empty())
        return "{}\n";
    std::string text = "{\n";
    for (const auto& [key, element] : root.items()) {
        if (text.size() > 2)
            text += ",\n";
        text += "  " + json(key).dump() + ": " + element.dump();
    }
    return text + "\n}\n";
}

FilePreferences::FilePreferences(std::filesystem::path file, RunLoop* runLoop, ErrorSink errors)
    : FilePreferences(std::move(file), runLoop, std::move(errors),
                      [](int fd) { return ::fsync(fd); }) {}

FilePreferences::FilePreferences(std::filesystem::path file, RunLoop* runLoop, ErrorSink errors,
                                 SyncStep sync, SyncStep syncFolder)
    : file_(std::move(file)), runLoop_(runLoop), errors_(std::move(errors)), sync_(std::move(sync)),
      syncFolder_(syncFolder ? std::move(syncFolder)
                             : SyncStep([](int fd) { return ::fsync(fd); })),
      self_(std::make_shared<FilePreferences*>(this)) {
    load();
}

FilePreferences::~FilePreferences() {
    *self_ = nullptr;
    flush();
    if (writer_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_one();
        writer_.join();
    }
}

std::filesystem::path FilePreferences::defaultPath() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = ".config";
    return base / "kelvaro" / "preferences.json";
}

void FilePreferences::report(const std::string& line) {
    sayError(errors_, line);
}

void FilePreferences::load() {
    // A FIFO or a device in the file's place could block the start for good,
    // so it is never opened; a folder cannot be read. Each is left as it is.
    const auto notAFile = [this] {
        report("kelvaro: preferences " + file_.string() +
               " is not a regular file; leaving it alone and starting with none");
        writable_ = false;
    };
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return;
    } else if (!S_ISREG(info.st_mode)) {
        return notAFile();
    }
    std::string text;
    int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool readable = fd >= 0;
    int error = errno;
    if (readable && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd); // replaced since the look above
        return notAFile();
    }
    for (char buffer[65536]; readable;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            readable = false;
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (!readable) {
        report("kelvaro: cannot read preferences " + file_.string() + ": " + errorText(error) +
               "; starting with none");
        writable_ = false; // never overwrite a file we could not read
        return;
    }
    if (parsePreferencesJson(text, values_, unknown_))
        return;
    values_.clear();
    unknown_.clear();
    std::filesystem::path aside;
    const std::error_code ec =
        renameAside(file_, file_.string() + ".corrupt-" + timeStamp(), aside);
    if (ec) {
        report("kelvaro: preferences " + file_.string() +
               " cannot be parsed and cannot be moved aside (" + ec.message() +
               "); starting with none and leaving the file untouched");
        writable_ = false;
        return;
    }
    report("kelvaro: preferences " + file_.string() + " cannot be parsed; kept it as " +
           aside.string() + " and started with none");
}

void FilePreferences::setObject(const std::string& key, PropertyValue value) {
    unknown_.erase(key);
    MemoryPreferences::setObject(key, std::move(value));
    changed();
}

void FilePreferences::removeObjectForKey(const std::string& key) {
    const bool had = find(key) || unknown_.count(key);
    unknown_.erase(key);
    MemoryPreferences::removeObjectForKey(key);
    if (had)
        changed();
}

void FilePreferences::changed() {
    dirty_ = true;
    if (!runLoop_) {
        flush();
        return;
    }
    if (writeQueued_)
        return;
    writeQueued_ = true;
    auto write = [weak = std::weak_ptr<FilePreferences*>(self_)] {
        if (auto self = weak.lock(); self && *self) {
            (*self)->writeQueued_ = false;
            (*self)->handOff();
        }
    };
    const double wait = lastHandOff_ + writeInterval - runLoop_->now();
    if (wait > 0)
        runLoop_->asyncAfter(wait, std::move(write));
    else
        runLoop_->async(std::move(write));
}

// Makes the text on the main thread, where the values live, and leaves the
// disk to the writer; a text still waiting for it is replaced, as the newer one
// holds all of its changes.
void FilePreferences::handOff() {
    if (!dirty_ || !writable_)
        return;
    std::string text = preferencesToJson(values_, unknown_);
    dirty_ = false;
    if (runLoop_)
        lastHandOff_ = runLoop_->now();
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(text);
        pendingNumber_ = ++handed_;
    }
    if (!writer_.joinable()) {
        try {
            writer_ = std::thread([this] { writerLoop(); });
        } catch (const std::system_error&) {
            // No thread to be had: this write happens here, as without a run loop.
            std::unique_lock lock(mutex_);
            writePending(lock);
            return;
        }
    }
    work_.notify_one();
}

std::uint64_t FilePreferences::textsHanded() {
    std::lock_guard lock(mutex_);
    return handed_;
}

void FilePreferences::writerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || pending_; });
        if (!pending_)
            return;
        writePending(lock);
    }
}

void FilePreferences::writePending(std::unique_lock<std::mutex>& lock) {
    const std::string text = std::move(*pending_);
    const std::uint64_t number = pendingNumber_;
    pending_.reset();
    lock.unlock();
    const bool ok = writeFile(text);
    lock.lock();
    finished_ = number;
    finishedOk_ = ok;
    done_.notify_all();
}

void FilePreferences::waitForWriter(std::unique_lock<std::mutex>& lock) {
    done_.wait(lock, [this] { return finished_ == handed_; });
}

bool FilePreferences::flush() {
    if (!writable_)
        return !dirty_;
    if (!runLoop_) {
        if (!dirty_)
            return true;
        const bool ok = writeFile(preferencesToJson(values_, unknown_));
        if (ok)
            dirty_ = false;
        return ok;
    }
    std::unique_lock lock(mutex_);
    waitForWriter(lock);
    if (!dirty_ && finishedOk_)
        return true;
    // Memory is newer than the file, or the last write failed: write it all again.
    lock.unlock();
    dirty_ = true;
    handOff();
    lock.lock();
    waitForWriter(lock);
    return finishedOk_;
}

// Makes the rename itself durable; a file system that cannot sync a folder
// (EINVAL) has nothing more to do.
std::string FilePreferences::syncFolder(const std::filesystem::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errorText(errno);
    std::string failure;
    if (syncFolder_(fd) != 0 && errno != EINVAL)
        failure = errorText(errno);
    ::close(fd);
    return failure;
}

bool FilePreferences::writeFile(const std::string& text) {
    const std::filesystem::path target = followLinks(file_);
    const std::filesystem::path folder = target.parent_path();
    const std::filesystem::path temp = target.string() + ".tmp";
    std::string failure;
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A file the user made private stays private.
    if (fd >= 0 && replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        failure = errorText(errno);
    if (fd < 0) {
        failure = errorText(errno);
    } else {
        size_t written = 0;
        while (failure.empty() && written < text.size()) {
            ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failure = errorText(errno);
                break;
            }
            written += static_cast<size_t>(n);
        }
        if (failure.empty() && sync_(fd) != 0)
            failure = errorText(errno);
        if (::close(fd) != 0 && failure.empty())
            failure = errorText(errno);
        if (failure.empty() && std::rename(temp.c_str(), target.c_str()) != 0)
            failure = errorText(errno);
        else if (failure.empty())
            failure = syncFolder(folder);
        if (!failure.empty())
            ::unlink(temp.c_str());
    }
    if (!failure.empty()) {
        if (!lastWriteFailed_)
            report("kelvaro: cannot write preferences " + file_.string() + ": " + failure +
                   "; going on with the values in memory");
        lastWriteFailed_ = true;
        return false;
    }
    lastWriteFailed_ = false;
    ++writes_;
    return true;
}

} // namespace kelvaro
