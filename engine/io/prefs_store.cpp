/*
 * Holds integers and strings in a map and, after each change, hands the whole map as one JSON
 * document to the shared file writer. open() fills the map and must come first, because save()
 * refuses to write without a path; the getters then read memory alone. The setters and deleteKey()
 * all end in save(), while a change that alters nothing returns before it. The text read at open()
 * is held until keepCopy() hands it to the same writer under another name, ahead of the new set.
 */
#include "engine/io/prefs_store.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/json_limits.h"
#include "engine/io/storage_health.h"

namespace engine {
namespace {

// Written by save() and required by loadValues(). Raising it without teaching loadValues() the old
// number would make open() move every existing file aside as unusable.
constexpr int kFormat = 1;
constexpr size_t kMaxFileBytes = size_t(4) << 20;

// Loads the values of a well-formed file; answers the reason when the file as a whole is unusable.
std::string loadValues(const std::string& path, const std::string& text,
                       std::map<std::string, std::variant<int32_t, std::string>, std::less<>>& out,
                       bool& dropped) {
    nlohmann::json doc;
    std::string error;
    // All the checks that can fail come before the loop below, so `out` is untouched whenever a
    // reason is returned.
    if (!parseJsonLimited(text, doc, error, kMaxFileBytes)) return error;
    if (!doc.is_object()) return "not a JSON object";
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_number_integer()) return "no \"format\" number";
    if (format->get<int64_t>() != kFormat) {
        return "unsupported format " + std::to_string(format->get<int64_t>()) + " (expected " +
               std::to_string(kFormat) + ")";
    }
    auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return "no \"values\" object";
    for (auto& [key, value] : values->items()) {
        // The parser stores non-negative integers as unsigned and negative ones as signed, so each
        // kind has its own range test. Reading 18446744073709551615 as int64_t first would turn it
        // into -1 and let it pass. 2147483647 is kept, 2147483648 is dropped, and so is 3.0, which
        // is a floating-point value.
        if (value.is_string()) {
            out.emplace(key, value.get<std::string>());
        } else if (value.is_number_unsigned()
                       ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                       : value.is_number_integer() &&
                             value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                             value.get<int64_t>() <= std::numeric_limits<int32_t>::max()) {
            out.emplace(key, int32_t(value.get<int64_t>()));
        } else {
            // Only the kind of value is named: dumping it could be huge.
            log::warning("prefs: dropping key '" + key + "' of '" + path + "': a " +
                         value.type_name() + " is neither a 32-bit integer nor a string");
            // A dropped entry does not fail the load: the other values stay usable, and the caller
            // learns that the file held more than the map does.
            dropped = true;
        }
    }
    return {};
}

}  // namespace

// Can be called again: everything remembered about an earlier file is reset first. After false the
// store is still usable, starting with no values.
bool PrefsStore::open(const std::string& folder, std::string_view fileName) {
    _values.clear();
    _writeBlocked = false;
    _memoryOnly = folder.empty();
    _asRead.clear();
    _lostAtLoad = _copyKept = false;
    // No folder: kept in memory (the cause was logged by whoever chose the folder), never a file
    // in the current directory.
    if (_memoryOnly) {
        _path.clear();
        return true;
    }
    _path = joinPath(folder, fileName);
    std::string error;
    if (!ensureFolder(folder, &error)) {
        log::error("prefs: " + error);
        return false;
    }
    removeStaleTemporaries(_path);

    std::string text;
    ReadStatus status = readWholeFile(_path, text, &error, kMaxFileBytes);
    // No file yet is the normal first start, so it counts as success with an empty map.
    if (status == ReadStatus::Missing) return true;
    std::string reason;
    if (status == ReadStatus::Failed) {
        reason = error;
    } else {
        bool dropped = false;
        reason = loadValues(_path, text, _values, dropped);
        if (reason.empty()) {
            _lostAtLoad = dropped;
            // Kept even when nothing was dropped, because a later change of a key's type may still
            // call for the copy.
            _asRead = std::move(text);
            return true;
        }
        reason = "cannot read '" + _path + "': " + reason;
    }

    _values.clear();
    // Once the file has been moved, its name is free and the next save() creates a new one there.
    // An empty answer means that it is still in place.
    std::string movedTo = moveAside(_path, "corrupt", &error);
    if (movedTo.empty()) {
        _writeBlocked = true;
        log::error("prefs: " + reason + "; " + error + "; preferences will not be saved this run");
    } else {
        log::error("prefs: " + reason + "; moved it to '" + movedTo + "' and starting empty");
    }
    return false;
}

// The map's transparent comparison lets find() take the string_view without building a string.
bool PrefsStore::hasKey(std::string_view key) const {
    return _values.find(key) != _values.end();
}

int32_t PrefsStore::getInt(std::string_view key, int32_t def) const {
    auto it = _values.find(key);
    if (it == _values.end()) return def;
    // get_if gives null when the key holds the other type, which leads to the default instead of
    // an exception.
    const int32_t* v = std::get_if<int32_t>(&it->second);
    return v ? *v : def;
}

std::string PrefsStore::getString(std::string_view key, std::string_view def) const {
    auto it = _values.find(key);
    if (it == _values.end()) return std::string(def);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(def);
}

bool PrefsStore::setInt(std::string_view key, int32_t value) {
    return put(key, value);
}

bool PrefsStore::setString(std::string_view key, std::string_view value) {
    return put(key, std::string(value));
}

bool PrefsStore::put(std::string_view key, Value value) {
    auto it = _values.find(key);
    if (it != _values.end()) {
        // Variants are equal only when both type and value match, so 5 and "5" differ. Setting an
        // equal value causes no write.
        if (it->second == value) return true;
        if (it->second.index() != value.index()) {
            log::warning("prefs: key '" + std::string(key) + "' of '" + _path + "' held a " +
                         (it->second.index() == 0 ? "number" : "string") + " and is now set to a " +
                         (value.index() == 0 ? "number" : "string"));
            // The copy has to reach the writer before save() hands over the new set, since writes
            // land in the order they were handed in.
            keepCopy();
        }
        it->second = std::move(value);
    } else {
        _values.emplace(std::string(key), std::move(value));
    }
    return save();
}

bool PrefsStore::deleteKey(std::string_view key) {
    auto it = _values.find(key);
    // Deleting an absent key counts as done and writes nothing.
    if (it == _values.end()) return true;
    _values.erase(it);
    return save();
}

std::vector<std::string> PrefsStore::keys() const {
    std::vector<std::string> out;
    out.reserve(_values.size());
    // The map is sorted, so the keys come out in ascending order.
    for (const auto& entry : _values) out.push_back(entry.first);
    return out;
}

bool PrefsStore::save() {
    // In memory-only mode the setters answer false without logging, although the value is held and
    // can be read back.
    if (_memoryOnly) return false;
    if (_path.empty()) {
        log::error("prefs: changed before open(); the change is kept in memory only");
        return false;
    }
    if (_writeBlocked) {
        log::error("prefs: not writing '" + _path + "': it could not be read or moved aside");
        return false;
    }
    if (_lostAtLoad) keepCopy();
    // Made an object explicitly: a default JSON value is null, and loadValues() would reject an
    // emptied store's file for having no "values" object.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : _values) {
        if (const int32_t* i = std::get_if<int32_t>(&value)) {
            values[key] = *i;
        } else {
            values[key] = std::get<std::string>(value);
        }
    }
    nlohmann::json doc = {{"format", kFormat}, {"values", std::move(values)}};
    // Invalid UTF-8 in a string becomes U+FFFD rather than making the whole file unwritable.
    std::string text = doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // With a background writer, true means only that the write was handed in; a later failure
    // arrives in the callback. The callback captures nothing of the store, so it can run after the
    // store is gone.
    return fileWriter().write(_path, std::move(text), [](bool ok, const std::string& error) {
        if (ok) return;
        log::error("prefs: " + error);
        reportStorageTrouble(shortCause(error));
    });
}

void PrefsStore::keepCopy() {
    if (_copyKept || _asRead.empty() || _memoryOnly || _path.empty()) return;
    // Set before the attempt, so the copy is tried once per open() whatever comes of it.
    _copyKept = true;
    std::string error;
    // Only a name is needed here: the copy is written from memory and the original stays at its
    // path.
    const std::string copy = asideName(_path, "damaged", &error);
    if (copy.empty()) {
        // Without a copy, writing would destroy what could not be read.
        _writeBlocked = true;
        log::error("prefs: cannot keep a copy of '" + _path + "': " + error +
                   "; preferences are not saved this run");
        return;
    }
    // Written before the file (the writer keeps the order); if it fails, so be it: said, not
    // hidden.
    fileWriter().write(
        copy, std::move(_asRead), [path = _path, copy](bool ok, const std::string& error) {
            if (ok)
                log::warning("prefs: kept a copy of '" + path + "' as '" + copy + "'");
            else
                log::error("prefs: cannot keep a copy of '" + path + "': " + error);
        });
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    _asRead.clear();
}

}  // namespace engine
