#pragma once

#include <vector>

#include "engine/core/math.h"

namespace engine {

/// A value drawn uniformly between two bounds; one bound for a constant.
struct FloatRange {
    float min = 0, max = 0;
    constexpr FloatRange() = default;
    constexpr FloatRange(float v) : min(v), max(v) {}  // implicit: a constant reads as a number
    constexpr FloatRange(float lo, float hi) : min(lo), max(hi) {}
    /// The value at `u` in [0, 1] between the bounds.
    constexpr float at(float u) const { return min + (max - min) * u; }
    constexpr bool isConstant() const { return min == max; }
};

/// A colour drawn between two colours (per particle); one colour for a constant.
struct ColorRange {
    Color a, b;
    constexpr ColorRange() = default;
    constexpr ColorRange(Color c) : a(c), b(c) {}  // implicit: one colour is a constant range
    constexpr ColorRange(Color c1, Color c2) : a(c1), b(c2) {}
    Color at(float u) const { return Color::lerp(a, b, u); }
};

/// Keyframes of a scalar over normalised time, joined by straight lines. Before the first key the
/// first value holds, after the last the last. An empty curve answers its fallback.
class Curve {
  public:
    struct Key {
        float time = 0;
        float value = 0;
    };

    Curve() = default;
    /// Keys in any order; they are kept sorted by time.
    Curve(std::initializer_list<Key> keys);
    /// From `from` at 0 to `to` at 1.
    static Curve linear(float from, float to) { return Curve{{0, from}, {1, to}}; }

    Curve& addKey(float time, float value);
    void clear() { _keys.clear(); }
    bool empty() const { return _keys.empty(); }
    const std::vector<Key>& keys() const { return _keys; }

    float evaluate(float t, float fallback = 1.0f) const;

  private:
    std::vector<Key> _keys;
};

/// Colour over normalised time: colour keys (rgb) and alpha keys, each interpolated linearly on
/// its own, as designers set them separately. No colour keys give white, no alpha keys give 1.
class Gradient {
  public:
    struct ColorKey {
        float time = 0;
        Color color;
    };
    struct AlphaKey {
        float time = 0;
        float alpha = 1;
    };

    Gradient() = default;
    Gradient(std::initializer_list<ColorKey> colors, std::initializer_list<AlphaKey> alphas);
    /// From one colour (and its alpha) to another over the whole range.
    static Gradient between(Color from, Color to);

    Gradient& addColor(float time, Color c);
    Gradient& addAlpha(float time, float a);
    void clear();
    const std::vector<ColorKey>& colorKeys() const { return _colors; }
    const std::vector<AlphaKey>& alphaKeys() const { return _alphas; }

    Color evaluate(float t) const;

  private:
    std::vector<ColorKey> _colors;
    std::vector<AlphaKey> _alphas;
};

}  // namespace engine
