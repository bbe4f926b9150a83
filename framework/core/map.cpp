#include "framework/core/map.h"

#include "engine/core/type_name.h"
#include "framework/utils/format.h"

namespace Brindle::Core {

void Map::putValue(const std::string& key, Value v) {
    _values[key] = std::move(v);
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
