#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "engine/core/tracked.h"
#include "framework/core/act.h"

namespace Brindle::Core {

/// A string-keyed bag of typed values with a change event. A value keeps the type it was stored
/// with; reads ask for a type and get the default when the stored value is not of it (an integer
/// 3 is no float). Object references (catalogue items, behaviours) are weak: a destroyed object
/// reads as none.
class Map {
  public:
    /// "Present with no value" is the monostate.
    using Value =
        std::variant<std::monostate, bool, int, float, std::string, engine::Weak<engine::Tracked>>;

    Map();
    ~Map();
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    /// Stores a value, replacing any earlier one, then raises onUpdate once.
    void put(const std::string& key, bool v) { putValue(key, Value(v)); }
    void put(const std::string& key, int v) { putValue(key, Value(v)); }
    void put(const std::string& key, float v) { putValue(key, Value(v)); }
    void put(const std::string& key, const char* v) { putValue(key, Value(std::string(v))); }
    void put(const std::string& key, std::string v) { putValue(key, Value(std::move(v))); }
    void put(const std::string& key, engine::Tracked* object) {
        putValue(key, Value(engine::Weak<engine::Tracked>(object)));
    }
    /// A const object is stored as that object (without this, the pointer would become `true`).
    void put(const std::string& key, const engine::Tracked* object) {
        put(key, const_cast<engine::Tracked*>(object));
    }
    /// Stores the key with no value.
    void put(const std::string& key, std::nullptr_t) { putValue(key, Value()); }
    void putValue(const std::string& key, Value v);

    void on(const std::string& key) { put(key, true); }
    void off(const std::string& key) { put(key, false); }
    /// Copies every entry of `other`, then raises onUpdate once (also when `other` is empty).
    void putAll(const Map& other);

    /// The stored value when present and of type T, otherwise `def`. T is bool, int, float,
    /// std::string or a pointer to a class derived from engine::Tracked.
    template <class T>
    T get(const std::string& key, T def = T{}) const;

    /// A boolean reads as itself; any other value (or none) counts as set; absent gives `def`.
    bool has(const std::string& key, bool def = false) const;
    bool contains(const std::string& key) const { return _values.count(key) != 0; }
    const Value* find(const std::string& key) const;
    size_t size() const { return _values.size(); }

    /// Walks the entries (order not defined).
    template <class Fn>
    void forEach(Fn&& fn) const {
        for (auto& [k, v] : _values) fn(k, v);
    }
    /// Text form of a value for logs: True/False, numbers, the string, or the object's type name.
    static std::string valueText(const Value& v);

    Act<> onUpdate;

  private:
    using Values = std::unordered_map<std::string, Value>;
    /// Before a new key would grow the table: moves the entries into a spare table with room.
    void takeRoomierTable();
    /// Keeps an emptied table for a map about to grow.
    static void keepTable(Values&& table);

    Values _values;
};

using MapRef = std::shared_ptr<Map>;
inline MapRef newMap() {
    return std::make_shared<Map>();
}

template <class T>
T Map::get(const std::string& key, T def) const {
    auto it = _values.find(key);
    if (it == _values.end()) return def;
    const Value& v = it->second;
    if constexpr (std::is_pointer_v<T>) {
        using Obj = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(std::is_base_of_v<engine::Tracked, Obj>, "object reads need a Tracked class");
        if (auto* w = std::get_if<engine::Weak<engine::Tracked>>(&v))
            if (auto* p = dynamic_cast<Obj*>(w->get())) return p;
        return def;
    } else {
        if (auto* p = std::get_if<T>(&v)) return *p;
        return def;
    }
}

}  // namespace Brindle::Core
