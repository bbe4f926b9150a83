/*
 * Keeps one process-wide table of layer names and collision masks, reached through a
 * function-local static, so every world sees the same settings. Name lookups scan the table
 * linearly, and the mask builder goes through the same lookup. Changing which layers meet raises a
 * version counter; a physics system compares it with its stored copy at each sync and filters its
 * colliders again when they differ. Naming a layer leaves the counter alone, because names play no
 * part in filtering.
 */
#include "engine/physics/physics_layers.h"

#include <array>

#include "engine/core/log.h"

namespace engine {
namespace {

struct LayerSettings {
    std::array<std::string, Physics2D::kLayerCount> names;
    std::array<uint16_t, Physics2D::kLayerCount> masks;
    uint64_t version = 1;

    LayerSettings() { reset(); }
    void reset() {
        names.fill({});
        names[0] = "Default";
        masks.fill(0xFFFF);
        // Counts on instead of restarting, so a system that stored an earlier version still
        // notices the reset.
        ++version;
    }
};

LayerSettings& settings() {
    static LayerSettings s;
    return s;
}

bool validIndex(int i) {
    return i >= 0 && i < Physics2D::kLayerCount;
}

}  // namespace

LayerMask LayerMask::fromNames(std::initializer_list<std::string_view> names) {
    LayerMask m = none();
    for (std::string_view n : names) {
        const int i = Physics2D::layerFromName(n);
        if (i < 0) {
            log::error("LayerMask: no physics layer is named '" + std::string(n) + "'");
            continue;
        }
        m.bits = static_cast<uint16_t>(m.bits | (1u << i));
    }
    return m;
}

bool Physics2D::defineLayer(int index, std::string_view name) {
    if (!validIndex(index)) {
        log::error("Physics2D: layer index " + std::to_string(index) + " is outside 0..15");
        return false;
    }
    if (name.empty()) {
        log::error("Physics2D: layer " + std::to_string(index) + " cannot have an empty name");
        return false;
    }
    auto& s = settings();
    for (int i = 0; i < kLayerCount; ++i) {
        // Skipping the layer's own slot lets a layer be given the name it already has.
        if (i != index && s.names[static_cast<size_t>(i)] == name) {
            log::error("Physics2D: layer name '" + std::string(name) + "' is already layer " +
                       std::to_string(i));
            return false;
        }
    }
    s.names[static_cast<size_t>(index)] = std::string(name);
    return true;
}

int Physics2D::layerFromName(std::string_view name) {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first unnamed
    // layer.
    if (name.empty()) return -1;
    const auto& s = settings();
    for (int i = 0; i < kLayerCount; ++i)
        if (s.names[static_cast<size_t>(i)] == name) return i;
    return -1;
}

std::string Physics2D::layerName(int index) {
    return validIndex(index) ? settings().names[static_cast<size_t>(index)] : std::string();
}

bool Physics2D::layersCollide(int a, int b) {
    if (!validIndex(a) || !validIndex(b)) return false;
    return (settings().masks[static_cast<size_t>(a)] & (1u << b)) != 0;
}

void Physics2D::setLayersCollide(int a, int b, bool collide) {
    if (!validIndex(a) || !validIndex(b)) {
        log::error("Physics2D: layers " + std::to_string(a) + " and " + std::to_string(b) +
                   " are not both inside 0..15");
        return;
    }
    auto& s = settings();
    // Both rows are written to keep the matrix symmetric. Parting layers 2 and 5 from a full
    // matrix clears bit 5 in row 2 (0xFFDF) and bit 2 in row 5 (0xFFFB).
    auto set = [&](int row, int col) {
        uint16_t& m = s.masks[static_cast<size_t>(row)];
        m = static_cast<uint16_t>(collide ? (m | (1u << col)) : (m & ~(1u << col)));
    };
    set(a, b);
    set(b, a);
    ++s.version;
}

uint16_t Physics2D::collisionMask(int layer) {
    return validIndex(layer) ? settings().masks[static_cast<size_t>(layer)] : uint16_t{0};
}

void Physics2D::resetLayers() {
    settings().reset();
}

uint64_t Physics2D::matrixVersion() {
    return settings().version;
}

}  // namespace engine
