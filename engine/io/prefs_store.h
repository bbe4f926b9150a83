#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

/// The engine's key-value preferences: 32-bit integers and strings by key, held in memory and
/// kept in a JSON file of their own in the save folder. Every change is written at once (writes
/// are rare) and atomically, so the file always holds a whole, earlier or current, set.
///
/// A key holds one type at a time: `setString` on an integer key replaces it, and reading a key
/// with the other type answers the default.
class PrefsStore {
  public:
    static constexpr const char* kDefaultFileName = "prefs.json";

    PrefsStore() = default;
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;

    /// Loads `folder`/`fileName` (creating the folder if missing). A file that cannot be read is
    /// moved aside, logged as an error, and the store starts empty. Answers false in that case.
    /// An entry that is neither an integer nor a string is dropped with a warning; the file as
    /// read is kept beside it ("prefs.damaged-<time>.json") before anything is written over it,
    /// and so it is before a key of one type is set to the other.
    /// An empty `folder` keeps the values in memory only.
    bool open(const std::string& folder, std::string_view fileName = kDefaultFileName);

    bool hasKey(std::string_view key) const;
    int32_t getInt(std::string_view key, int32_t def = 0) const;
    std::string getString(std::string_view key, std::string_view def = {}) const;
    /// The setters change memory at once and answer whether the file was written; a failed write
    /// is logged, memory keeps the new value and the file keeps the old set.
    bool setInt(std::string_view key, int32_t value);
    bool setString(std::string_view key, std::string_view value);
    bool deleteKey(std::string_view key);
    std::vector<std::string> keys() const;

    const std::string& path() const { return _path; }

  private:
    using Value = std::variant<int32_t, std::string>;
    bool put(std::string_view key, Value value);
    bool save();
    void keepCopy();

    std::string _path;
    std::map<std::string, Value, std::less<>> _values;
    // Set when an unreadable file could not be moved aside: writing would destroy it.
    bool _writeBlocked = false;
    // Opened without a folder: values live in memory only, silently.
    bool _memoryOnly = false;
    // The file as read, until a copy of it is kept: the first write that would lose an entry
    // (one dropped at load, or a key of one type set to the other) keeps the original first.
    std::string _asRead;
    bool _lostAtLoad = false, _copyKept = false;
};

}  // namespace engine
