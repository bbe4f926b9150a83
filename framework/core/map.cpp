#include "framework/core/map.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/type_name.h"
#include "framework/utils/format.h"

namespace Brindle::Core {

namespace {

using Values = std::unordered_map<std::string, Map::Value>;

/// Entries of maps gone, kept for the next new keys: a game's instance map is made anew at each
/// start, and its keys would otherwise each allocate again during play. The emptied tables are
/// kept too: a map about to grow takes one that has room instead, so its growth allocates
/// nothing.
struct SpareEntries {
    static constexpr size_t kKeep = 256;
    static constexpr size_t kKeepTables = 8;
    std::vector<Values::node_type> nodes;
    std::vector<Values> tables;
    bool alive = true;
    /// Made with the first map of the thread (at boot): entries whose keys have room for any
    /// key of the game, so that a counter a game meets for the first time allocates nothing.
    static constexpr size_t kPrimed = 64;
    static constexpr size_t kKeyRoom = 48;
    SpareEntries() {
        nodes.reserve(kKeep);
        tables.reserve(kKeepTables);
        Values made;
        for (size_t i = 0; i < kPrimed; ++i)
            made.emplace(std::string(kKeyRoom, 'k') + std::to_string(i), Map::Value());
        while (!made.empty()) {
            nodes.push_back(made.extract(made.begin()));
            nodes.back().key().clear();  // keeps its room
        }
        tables.push_back(std::move(made));
        // As many tables with room for as many keys: a map about to grow takes the roomiest, so
        // that a game's instance map grows without allocating, even in a game that meets more
        // counters than any before it.
        while (tables.size() < kKeepTables) {
            Values room;
            room.reserve(kPrimed);
            tables.push_back(std::move(room));
        }
    }
    ~SpareEntries() { alive = false; }
};

thread_local SpareEntries tSpare;

}  // namespace

Map::Map() = default;

void Map::takeRoomierTable() {
    // Growing would allocate a bigger bucket array: a spare one with room is used instead, the
    // entries moved over (moving a node allocates nothing) and the small table kept in its place.
    // Taken only when needed, so that maps that never grow (most live for the run) hold none.
    if (!tSpare.alive || tSpare.tables.empty()) return;
    auto& tables = tSpare.tables;
    auto best = std::max_element(
        tables.begin(), tables.end(),
        [](const Values& a, const Values& b) { return a.bucket_count() < b.bucket_count(); });
    if (static_cast<float>(best->bucket_count()) * best->max_load_factor() <
        static_cast<float>(_values.size() + 1))
        return;
    Values roomier = std::move(*best);
    tables.erase(best);
    while (!_values.empty()) roomier.insert(_values.extract(_values.begin()));
    std::swap(_values, roomier);
    keepTable(std::move(roomier));
}

void Map::keepTable(Values&& table) {
    if (table.bucket_count() <= 1) return;
    auto& tables = tSpare.tables;
    if (tables.size() < SpareEntries::kKeepTables) {
        tables.push_back(std::move(table));
        return;
    }
    auto smallest = std::min_element(
        tables.begin(), tables.end(),
        [](const Values& a, const Values& b) { return a.bucket_count() < b.bucket_count(); });
    if (smallest->bucket_count() < table.bucket_count()) std::swap(*smallest, table);
}

Map::~Map() {
    if (!tSpare.alive) return;
    while (!_values.empty() && tSpare.nodes.size() < SpareEntries::kKeep) {
        auto node = _values.extract(_values.begin());
        node.mapped() = Value();  // lets go of objects and long strings now
        tSpare.nodes.push_back(std::move(node));
    }
    // Entries beyond the spares are freed; the buckets stay, worth keeping.
    _values.clear();
    keepTable(std::move(_values));
}

void Map::putValue(const std::string& key, Value v) {
    if (auto it = _values.find(key); it != _values.end()) {
        it->second = std::move(v);
        onUpdate.invoke();
        return;
    }
    // A table's first buckets are its own (most maps stay that small); a second growth takes a
    // spare.
    if (_values.bucket_count() > 1 &&
        static_cast<float>(_values.size() + 1) >
            static_cast<float>(_values.bucket_count()) * _values.max_load_factor())
        takeRoomierTable();
    if (tSpare.alive && !tSpare.nodes.empty()) {
        // A spare whose key already has room for this one: a shorter one would grow, allocating.
        auto& nodes = tSpare.nodes;
        size_t pick = nodes.size() - 1;
        for (size_t i = nodes.size(); i-- > 0;)
            if (nodes[i].key().capacity() >= key.size()) {
                pick = i;
                break;
            }
        std::swap(nodes[pick], nodes.back());
        Values::node_type node = std::move(nodes.back());
        nodes.pop_back();
        node.key() = key;
        node.mapped() = std::move(v);
        _values.insert(std::move(node));
    } else {
        _values.emplace(key, std::move(v));
    }
    onUpdate.invoke();
}

void Map::putAll(const Map& other) {
    for (auto& [k, v] : other._values) _values[k] = v;
    onUpdate.invoke();
}

bool Map::has(const std::string& key, bool def) const {
    if (get<bool>(key, def)) return true;
    auto it = _values.find(key);
    if (it == _values.end()) return false;  // absent: the default, which read false above
    return !std::holds_alternative<bool>(it->second);
}

const Map::Value* Map::find(const std::string& key) const {
    auto it = _values.find(key);
    return it == _values.end() ? nullptr : &it->second;
}

std::string Map::valueText(const Value& v) {
    struct Visitor {
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return floatText(f); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const engine::Weak<engine::Tracked>& w) const {
            if (auto* t = w.get()) return engine::shortTypeName(typeid(*t));
            return "null";
        }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace Brindle::Core
