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
/// kept too: a new map taking one has its buckets already, so its growth allocates nothing.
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
        // As many tables with room for as many keys: a new map takes the roomiest, so that a
        // game's instance map never grows, even in a game that meets more counters than the
        // one before it (whose table it would otherwise be given).
        while (tables.size() < kKeepTables) {
            Values room;
            room.reserve(kPrimed);
            tables.push_back(std::move(room));
        }
    }
    ~SpareEntries() { alive = false; }
};

thread_local SpareEntries t_spare;

}  // namespace

Map::Map() {
    if (!t_spare.alive || t_spare.tables.empty()) return;
    // The roomiest: which map will grow most is not known here.
    auto& tables = t_spare.tables;
    auto best = std::max_element(
        tables.begin(), tables.end(),
        [](const Values& a, const Values& b) { return a.bucket_count() < b.bucket_count(); });
    _values = std::move(*best);
    tables.erase(best);
}

Map::~Map() {
    if (!t_spare.alive) return;
    while (!_values.empty() && t_spare.nodes.size() < SpareEntries::kKeep) {
        auto node = _values.extract(_values.begin());
        node.mapped() = Value();  // lets go of objects and long strings now
        t_spare.nodes.push_back(std::move(node));
    }
    // Extracting leaves the buckets: a table that grew past one is worth keeping, in place of
    // the smallest kept when there are enough.
    if (!_values.empty() || _values.bucket_count() <= 1) return;
    auto& tables = t_spare.tables;
    if (tables.size() < SpareEntries::kKeepTables) {
        tables.push_back(std::move(_values));
        return;
    }
    auto smallest = std::min_element(
        tables.begin(), tables.end(),
        [](const Values& a, const Values& b) { return a.bucket_count() < b.bucket_count(); });
    if (smallest->bucket_count() < _values.bucket_count()) std::swap(*smallest, _values);
}

void Map::putValue(const std::string& key, Value v) {
    if (auto it = _values.find(key); it != _values.end()) {
        it->second = std::move(v);
    } else if (t_spare.alive && !t_spare.nodes.empty()) {
        // A spare whose key already has room for this one: a shorter one would grow, allocating.
        auto& nodes = t_spare.nodes;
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
