#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A dictionary of strings, one of the value types a save file holds (ordered by key).
using StringDict = std::map<std::string, std::string>;

enum class SaveType { Bool, Int, Long, Float, String, Dict };

/// The C++ types of the values a save file holds.
template <class T>
concept SaveValue = std::same_as<T, bool> || std::same_as<T, int32_t> || std::same_as<T, int64_t> ||
    std::same_as<T, float> || std::same_as<T, std::string> || std::same_as<T, StringDict>;

/// "bool", "int", "long", "float", "string", "dict": the type tags used in the file.
const char* saveTypeName(SaveType type);

/// One named file of typed values: held in memory, written only by `sync()`.
///
/// On disk it is readable JSON that keeps each value's type:
///   {"format": 1, "values": {"app_stats-highscore": {"float": 12.0}, "k": {"dict": {"a": "b"}}}}
/// Floats are written in their shortest exact form and read back bit for bit.
///
/// Reading never fails: a file that cannot be parsed is moved aside under a name with the time,
/// logged as an error, and the file starts empty; a malformed entry is dropped with a warning and
/// the good ones are kept; a value of another type than asked reads as the caller's default.
class SaveFile {
  public:
    /// Opens `folder`/`name`.json and reads it. An empty `folder`, or a name that is not a plain
    /// file name, gives a file held in memory only, whose `sync()` fails. `readOnly`: the file is
    /// read but nothing in the folder is ever written, moved or removed (a copy of the game that
    /// could not lock the folder shows the player's progress without saving).
    SaveFile(std::string_view folder, std::string_view name, bool readOnly = false);
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    const std::string& name() const { return _name; }
    /// The file's path; empty for a file held in memory only.
    const std::string& path() const { return _path; }

    bool hasKey(std::string_view key) const;
    std::optional<SaveType> typeOf(std::string_view key) const;
    /// Every key, in ascending order.
    std::vector<std::string> keys() const;
    size_t size() const;

    /// The stored value when it exists and has type T (bool, int32_t, int64_t, float,
    /// std::string, StringDict); `def` otherwise. No conversion between types.
    template <SaveValue T>
    T get(std::string_view key, T def) const;
    std::string get(std::string_view key, const char* def) const;

    bool getBool(std::string_view key, bool def = false) const { return get<bool>(key, def); }
    int32_t getInt(std::string_view key, int32_t def = 0) const { return get<int32_t>(key, def); }
    int64_t getLong(std::string_view key, int64_t def = 0) const { return get<int64_t>(key, def); }
    float getFloat(std::string_view key, float def = 0) const { return get<float>(key, def); }
    std::string getString(std::string_view key, std::string def = {}) const {
        return get<std::string>(key, std::move(def));
    }
    StringDict getDict(std::string_view key, StringDict def = {}) const {
        return get<StringDict>(key, std::move(def));
    }

    /// Stores or replaces the value (and its type) in memory.
    void set(std::string_view key, bool value);
    void set(std::string_view key, int32_t value);
    void set(std::string_view key, int64_t value);
    void set(std::string_view key, float value);
    void set(std::string_view key, std::string value);
    void set(std::string_view key, std::string_view value) { set(key, std::string(value)); }
    void set(std::string_view key, const char* value) { set(key, std::string(value ? value : "")); }
    void set(std::string_view key, StringDict value);
    /// Any other type (double, unsigned, ...) would be converted silently: name the type instead.
    template <class T>
    void set(std::string_view key, T value) = delete;

    /// Vets the entries read from the file whose keys start with `prefix` (a section, "app_stats-",
    /// or one key) against the type their reader keeps there: an entry that cannot be read as
    /// `type` (a string where a float is kept; numbers read across int, long and float), and
    /// with `count` a float or number that is not finite or is negative, is dropped with a
    /// warning naming the key and the file, and the whole original file is kept beside it first,
    /// as for any other bad entry. Answers the number of entries dropped.
    size_t expect(std::string_view prefix, SaveType type, bool count = false);

    /// Removes the key from memory; false when it was absent.
    bool deleteKey(std::string_view key);

    /// Writes the whole memory copy atomically. On failure logs an error naming the file and the
    /// cause and answers false; the file keeps its previous content and memory is unchanged.
    bool sync();

    /// The file's text as `sync()` would write it.
    std::string serialize() const;

  private:
    struct Values;
    void load();
    void keepCopy(std::string_view text);

    std::string _name;
    std::string _path;
    std::unique_ptr<Values> _values;
    // Set when an unreadable file could not be moved aside: writing over it would destroy it.
    bool _writeBlocked = false;
    // The copy of a damaged file kept aside, while the writer has it: 0 waiting, 1 kept,
    // 2 failed (then nothing may be written over the original this run).
    std::shared_ptr<int> _copyState;
    bool _toldNoFile = false;
    bool _readOnly = false;
    // The file's text as read, until a write is queued: a sync of the same bytes is skipped.
    std::optional<std::string> _onDisk;
    // The file's text as read, kept until `expect` has had its say (a copy may yet be needed).
    std::optional<std::string> _asRead;
    bool _copyKept = false;
};

}  // namespace platform
