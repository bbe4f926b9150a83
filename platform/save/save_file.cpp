/*
 * Keeps one save file's entries in a map in memory, fills it from JSON at construction and writes
 * it back whole on request. Reads and changes touch the map; sync turns it into text for the
 * shared background writer, which reports the outcome through a callback. An unusable file is
 * moved aside or left alone, and one that loses entries is copied before it may be overwritten.
 * Loading, expect and keepCopy record the state that sync consults before writing. Run expect
 * before the first sync that writes, because that sync lets go of the original text.
 */
#include "platform/save/save_file.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/json_limits.h"
#include "engine/io/storage_health.h"
#include "platform/save/detail/save_format.h"

namespace platform {
namespace {

using detail::kFormat;
using detail::Value;

// Appended to whatever name was given, so "slot.json" becomes "slot.json.json".
constexpr std::string_view kExtension = ".json";

// Path separators are not in the accepted set, so a name cannot lead out of the folder, and
// barring a leading dot also shuts out "." and "..". "slot.1" passes; ".slot" and "a/b" do not.
bool isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Defined here so that save_file.h need not know the variant. The transparent comparator lets a
// string_view be looked up without building a string.
struct SaveFile::Values {
    std::map<std::string, Value, std::less<>> map;
};

// A bad name or an empty folder leaves _path empty, which sync takes as the mark of a file held in
// memory only; get and set work as usual.
SaveFile::SaveFile(std::string_view folder, std::string_view name, bool readOnly)
    : _name(name), _values(std::make_unique<Values>()), _readOnly(readOnly) {
    if (!isPlainFileName(name)) {
        engine::log::error("save: '" + _name +
                           "' is not a plain file name (letters, digits, '_', '-', '.'); it is "
                           "kept in memory only");
        return;
    }
    if (folder.empty()) return;  // the library has already said why there is no folder
    _path = engine::joinPath(folder, _name + std::string(kExtension));
    load();
}

// Defaulted here because unique_ptr needs the complete Values type to destroy it. It does not
// sync, so changes made since the last sync are lost.
SaveFile::~SaveFile() = default;

void SaveFile::load() {
    // Temporaries found by a copy that may not write are the writing copy's, in flight.
    if (!_readOnly) engine::removeStaleTemporaries(_path);
    std::string text, error;
    engine::ReadStatus status = engine::readWholeFile(_path, text, &error, engine::kMaxJsonBytes);
    // A normal first start: _onDisk stays unset, so the first sync writes the file even if the map
    // is still empty.
    if (status == engine::ReadStatus::Missing) return;

    std::string reason;
    if (status == engine::ReadStatus::Failed) {
        reason = error;
    } else {
        // Entries go straight into the member map before the file is known to be usable, which is
        // why a rejected file needs the clear further down.
        const detail::ReadResult reader = detail::readValues(_path, text, _values->map);
        const bool parsed = reader.parsed;
        if (!reader.fault.empty()) {
            reason = reader.fault;
        } else if (!parsed) {
            reason = "not valid JSON";
        } else if (!reader.format) {
            reason = "no \"format\" number";
        } else if (*reader.format != kFormat) {
            // With kFormat at 1, a file marked format 2 is treated like a damaged one: set aside
            // unread, or left in place for a read-only copy.
            reason = "unsupported format " + std::to_string(*reader.format) + " (expected " +
                     std::to_string(kFormat) + ")";
        } else if (!reader.sawValues) {
            reason = "no \"values\" object";
        }
        if (reason.empty()) {
            for (const auto& w : reader.warnings) engine::log::warning(w);
            // The next sync writes only what could be read: keep the whole original first, so a
            // dropped entry can still be recovered by hand.
            if (!reader.warnings.empty()) {
                keepCopy(text);
            } else {
                // Set only when nothing was dropped. After a dropped entry both texts stay empty,
                // so the next sync cannot mistake the file for current and skip the write.
                _asRead = text;
                _onDisk = std::move(text);
            }
            return;
        }
        reason = "cannot read '" + _path + "': " + reason;
    }

    _values->map.clear();
    if (_readOnly) {
        _writeBlocked = true;
        engine::log::error("save: " + reason +
                           "; this copy runs without saving, so it is left as it is and the game "
                           "starts from defaults");
        return;
    }
    // Once the file has been moved, its path is free and later syncs may write there; if the move
    // fails, writing stays blocked for the whole run.
    std::string movedTo = engine::moveAside(_path, "corrupt", &error);
    if (movedTo.empty()) {
        _writeBlocked = true;
        engine::log::error("save: " + reason + "; " + error +
                           "; starting from defaults and not saving this file this run");
    } else {
        engine::log::error("save: " + reason + "; moved it to '" + movedTo +
                           "' and starting from defaults");
    }
}

// At most one copy per run: the flag is set before the attempt, so entries dropped later by expect
// do not produce a second one, nor is a failed attempt repeated.
void SaveFile::keepCopy(std::string_view text) {
    if (_copyKept) return;
    _copyKept = true;
    _asRead.reset();
    if (_readOnly) return;  // nothing is written over the file either
    std::string error;
    std::string copy = engine::asideName(_path, "damaged", &error);
    // Shared with the callback, which captures no pointer to this object and so can still run
    // after the SaveFile is gone.
    auto state = std::make_shared<int>(0);
    auto answer = [state, path = _path, copy](bool ok, const std::string& error) {
        *state = ok ? 1 : 2;
        if (ok) {
            engine::log::warning("save: kept a copy of '" + path + "' as '" + copy + "'");
        } else {
            // Without a copy, writing would destroy the entries that could not be read.
            engine::log::error("save: cannot keep a copy of '" + path + "': " + error +
                               "; not saving this file this run");
        }
    };
    _copyState = state;
    // No name could be found for the copy. Answering directly sets the state to 2, so the next
    // sync refuses to write just as it would after a failed copy.
    if (copy.empty()) {
        answer(false, error);
        return;
    }
    // Through the writer, so its fsyncs leave the frame like the saves'; the first sync of this
    // file learns whether the copy was kept before it writes anything.
    engine::fileWriter().write(copy, std::string(text), std::move(answer));
}

// Keys are sorted, so those sharing a prefix are neighbours: the loop starts at the first
// candidate and stops at the first key without the prefix. An empty prefix covers the whole map.
size_t SaveFile::expect(std::string_view prefix, SaveType type, bool count) {
    auto& map = _values->map;
    size_t dropped = 0;
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.starts_with(prefix);) {
        // The variant's index is read as the type tag, so the alternatives of Value must stand in
        // SaveType's order; the static_assert in save_format.h checks only how many there are.
        const SaveType has = SaveType(it->second.index());
        const bool number = has == SaveType::Int || has == SaveType::Long || has == SaveType::Float;
        const bool wantNumber =
            type == SaveType::Int || type == SaveType::Long || type == SaveType::Float;
        std::string why;
        if (has != type && !(number && wantNumber)) {
            why = std::string("holds a ") + saveTypeName(has) + " where a " + saveTypeName(type) +
                  " is kept";
        } else if (number) {
            // Rounding a large int64_t to double does not matter here, since only its sign and
            // finiteness are tested.
            double v = 0;
            std::visit(
                [&](const auto& x) {
                    if constexpr (std::is_arithmetic_v<std::decay_t<decltype(x)>>) v = double(x);
                },
                it->second);
            if (!std::isfinite(v))
                why = "holds a number that is not finite";
            else if (count && v < 0)
                why = "holds a negative count";
        }
        if (why.empty()) {
            ++it;
            continue;
        }
        // Dropped, not read as a default: the next sync would write that default over it.
        engine::log::warning("save: dropping entry '" + it->first + "' of '" +
                             (_path.empty() ? _name : _path) + "': it " + why);
        it = map.erase(it);
        ++dropped;
    }
    if (dropped && _asRead) {
        _onDisk.reset();
        // Moved out first because keepCopy resets _asRead, and a view into it would then dangle.
        const std::string text = std::move(*_asRead);
        keepCopy(text);
    }
    return dropped;
}

bool SaveFile::hasKey(std::string_view key) const {
    return _values->map.find(key) != _values->map.end();
}

std::optional<SaveType> SaveFile::typeOf(std::string_view key) const {
    auto it = _values->map.find(key);
    if (it == _values->map.end()) return std::nullopt;
    return SaveType(it->second.index());
}

std::vector<std::string> SaveFile::keys() const {
    std::vector<std::string> out;
    out.reserve(_values->map.size());
    for (const auto& entry : _values->map) out.push_back(entry.first);
    return out;
}

size_t SaveFile::size() const {
    return _values->map.size();
}

template <SaveValue T>
T SaveFile::get(std::string_view key, T def) const {
    auto it = _values->map.find(key);
    if (it == _values->map.end()) return def;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    // A number reads across int and float storage (an older writer, or a hand edit, may have
    // used the other one) when its value survives the change; otherwise the default.
    if constexpr (std::is_same_v<T, float>) {
        if (auto i = std::get_if<int32_t>(&it->second)) return float(*i);
        if (auto l = std::get_if<int64_t>(&it->second)) return float(*l);
    } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
        // A double holds every float and int32_t exactly, so the test below sees the stored number
        // itself. An int64_t might be rounded, so it is compared as an integer and returned at
        // once: 3000000000 asked for as int32_t gives def.
        double d;
        if (auto f = std::get_if<float>(&it->second))
            d = *f;
        else if (auto i = std::get_if<int32_t>(&it->second))
            d = *i;
        else if (auto l = std::get_if<int64_t>(&it->second))
            return *l >= std::numeric_limits<T>::min() && *l <= std::numeric_limits<T>::max()
                       ? T(*l)
                       : def;
        else
            return def;
        // The upper bound is the negated minimum, an exact power of two, because the int64_t
        // maximum would round up to 2^63 as a double and let an overflowing cast through. 12.0
        // reads as 12; 12.5, NaN and infinity give def.
        if (std::trunc(d) == d && d >= double(std::numeric_limits<T>::min()) &&
            d < -double(std::numeric_limits<T>::min()))
            return T(d);
    }
    return def;
}

// The template's body is visible only in this source file, so each type must be instantiated here
// for other callers to link.
template bool SaveFile::get<bool>(std::string_view, bool) const;
template int32_t SaveFile::get<int32_t>(std::string_view, int32_t) const;
template int64_t SaveFile::get<int64_t>(std::string_view, int64_t) const;
template float SaveFile::get<float>(std::string_view, float) const;
template std::string SaveFile::get<std::string>(std::string_view, std::string) const;
template StringDict SaveFile::get<StringDict>(std::string_view, StringDict) const;

std::string SaveFile::get(std::string_view key, const char* def) const {
    // A null default reads as an empty string, since building a std::string from null is
    // undefined.
    return get<std::string>(key, def ? std::string(def) : std::string());
}

namespace {
// The argument's own type picks the variant alternative, so storing an int32_t over a Float entry
// turns it into an Int entry. The key string is built only for a new entry.
template <class T>
void store(std::map<std::string, Value, std::less<>>& map, std::string_view key, T&& value) {
    auto it = map.find(key);
    if (it != map.end()) {
        it->second = std::forward<T>(value);
    } else {
        map.emplace(std::string(key), std::forward<T>(value));
    }
}
}  // namespace

void SaveFile::set(std::string_view key, bool value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, int32_t value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, int64_t value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, float value) {
    store(_values->map, key, value);
}
void SaveFile::set(std::string_view key, std::string value) {
    store(_values->map, key, std::move(value));
}
void SaveFile::set(std::string_view key, StringDict value) {
    store(_values->map, key, std::move(value));
}

bool SaveFile::deleteKey(std::string_view key) {
    auto it = _values->map.find(key);
    if (it == _values->map.end()) return false;
    _values->map.erase(it);
    return true;
}

// Passes no list for mended keys, so unlike sync it gives no warning about them; it leaves the
// sync state untouched.
std::string SaveFile::serialize() const {
    return detail::serializeValues(_values->map, nullptr);
}

// True means the file already matches or the writer took the text. A failure on the writer's
// thread is reported later by the callback, after this has returned.
bool SaveFile::sync() {
    if (_path.empty()) {
        // Said once: the game syncs after every session, and the cause was logged at the start.
        if (!_toldNoFile) {
            engine::log::error("save: '" + _name +
                               "' has no file (no usable save folder or name); " +
                               "its values are kept in memory only");
            _toldNoFile = true;
        }
        return false;
    }
    if (_readOnly) {
        if (!_toldNoFile) {
            engine::log::error("save: not writing '" + _path +
                               "': this copy runs without saving (it could not lock "
                               "the folder); this run's progress is kept in memory only");
            _toldNoFile = true;
        }
        return false;
    }
    if (_copyState) {
        // Waits only while the copy is unanswered. State 1 then clears the way for this write,
        // while state 2 blocks every later one too.
        if (*_copyState == 0) engine::fileWriter().drain();  // the copy's answer comes first
        if (*_copyState == 2) _writeBlocked = true;
        if (*_copyState != 0) _copyState.reset();
    }
    if (_writeBlocked || _copyState) {
        engine::log::error("save: not writing '" + _path +
                           "': it could not be read or moved aside, and writing would destroy it");
        engine::reportStorageTrouble("the save file could not be read or moved aside");
        return false;
    }
    std::vector<std::string> lossy;
    std::string text = detail::serializeValues(_values->map, &lossy);
    for (const auto& key : lossy) {
        engine::log::warning("save: key '" + key + "' of '" + _path +
                             "' holds bytes that are not UTF-8; they are written as U+FFFD");
    }
    // Most starts sync what they have just read: the file already holds it, and rewriting it
    // would only hold the program's exit on the writer's fsyncs.
    if (_onDisk && text == *_onDisk) return true;
    // Nothing sets this again after loading, so from here on each sync queues a write even when
    // the bytes have not changed.
    _onDisk.reset();  // the write may yet fail
    _asRead.reset();
    // The bytes are final here; the fsyncs happen on the writer's thread, in order.
    return engine::fileWriter().write(
        _path, std::move(text), [](bool ok, const std::string& error) {
            // Captures nothing from the SaveFile, so it may run after the object is destroyed.
            if (!ok) {
                // A folder removed under the running game holds no previous content to keep.
                const bool gone = error.find("' does not exist") != std::string::npos;
                // Only the log wording depends on the text match above, so a change to the
                // writer's error message would alter what is said here, not what is done.
                engine::log::error("save: " + error +
                                   (gone ? "; this run's progress is kept in memory only, not saved"
                                         : "; the file keeps its previous content"));
                engine::reportStorageTrouble(engine::shortCause(error));
                return;
            }
            engine::clearStorageTrouble();
        });
}

}  // namespace platform
