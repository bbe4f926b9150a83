#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

/// A set of physics layers as bits (bit n = layer n), used to filter queries.
struct LayerMask {
    uint16_t bits = 0xFFFF;

    static constexpr LayerMask all() { return {0xFFFF}; }
    static constexpr LayerMask none() { return {0}; }
    /// The mask of one layer index (0..15); an index out of range gives an empty mask.
    static constexpr LayerMask layer(int index) {
        return {static_cast<uint16_t>(index >= 0 && index < 16 ? 1u << index : 0u)};
    }
    /// The mask of named layers; an unknown name is logged as an error and adds nothing.
    static LayerMask fromNames(std::initializer_list<std::string_view> names);

    constexpr bool contains(int index) const { return (layer(index).bits & bits) != 0; }
    constexpr LayerMask operator|(LayerMask o) const {
        return {static_cast<uint16_t>(bits | o.bits)};
    }
    constexpr bool operator==(const LayerMask&) const = default;
};

/// The process-wide physics settings shared by every world: the names of the 16 layers (a game
/// object's layer index is its collision category bit) and the collision matrix saying which
/// layers meet. Layer 0 is "Default"; every pair of layers meets until told otherwise.
/// Changes reach existing colliders at the next physics step.
class Physics2D {
  public:
    static constexpr int kLayerCount = 16;

    /// Names layer `index` (0..15). Refused with an error when the index is out of range, the
    /// name is empty or another layer already has it. Returns whether the name was set.
    static bool defineLayer(int index, std::string_view name);
    /// The index of a named layer, or -1.
    static int layerFromName(std::string_view name);
    /// The name of a layer, empty when unnamed or out of range.
    static std::string layerName(int index);

    /// Whether colliders on layers `a` and `b` may touch (symmetric).
    static bool layersCollide(int a, int b);
    static void setLayersCollide(int a, int b, bool collide);
    static void ignoreLayerCollision(int a, int b, bool ignore = true) {
        setLayersCollide(a, b, !ignore);
    }
    /// The layers a collider on `layer` may touch, as Box2D mask bits.
    static uint16_t collisionMask(int layer);

    /// Back to a single "Default" layer with every pair meeting (tests).
    static void resetLayers();

    /// Grows at every change of the matrix, so that worlds know when to refilter.
    static uint64_t matrixVersion();
};

}  // namespace engine
