/*
 * Evaluates scalar curves and colour gradients from keys sorted by time. Keys enter through
 * insertSorted, which keeps the order that segmentEnd relies on. Both evaluate methods settle the
 * empty, single-key and out-of-range cases first, then find the segment around t and blend its two
 * ends linearly.
 */
#include "engine/fx/curve.h"

#include <algorithm>

namespace engine {

namespace {

// Inserts after keys of the same time, so that two keys at one time make a step.
template <class K>
void insertSorted(std::vector<K>& keys, K key) {
    // With values 0 and then 1 added at time 0.5, the curve reaches 0 just before 0.5 and gives 1
    // from 0.5 on.
    auto it = std::upper_bound(keys.begin(), keys.end(), key.time,
                               [](float t, const K& k) { return t < k.time; });
    keys.insert(it, key);
}

// Index of the first key later than t (1..n-1) for a sorted list of at least two keys.
template <class K>
size_t segmentEnd(const std::vector<K>& keys, float t) {
    // The callers have already dealt with times at or beyond either end, so a later key exists.
    size_t i = 1;
    while (i + 1 < keys.size() && keys[i].time <= t) ++i;
    return i;
}

template <class K>
float segmentFraction(const K& a, const K& b, float t) {
    const float span = b.time - a.time;
    // Keys at 0.2 and 0.6 with t = 0.3 give 0.1 / 0.4 = 0.25.
    return span > 0 ? clamp01((t - a.time) / span) : 1.0f;
}

}  // namespace

Curve::Curve(std::initializer_list<Key> keys) {
    for (const Key& k : keys) addKey(k.time, k.value);
}

Curve& Curve::addKey(float time, float value) {
    insertSorted(_keys, Key{time, value});
    return *this;
}

float Curve::evaluate(float t, float fallback) const {
    const size_t n = _keys.size();
    if (n == 0) return fallback;
    if (n == 1 || t <= _keys.front().time) return _keys.front().value;
    if (t >= _keys.back().time) return _keys.back().value;
    const size_t i = segmentEnd(_keys, t);
    const Key& a = _keys[i - 1];
    const Key& b = _keys[i];
    return lerp(a.value, b.value, segmentFraction(a, b, t));
}

Gradient::Gradient(std::initializer_list<ColorKey> colors, std::initializer_list<AlphaKey> alphas) {
    for (const ColorKey& k : colors) addColor(k.time, k.color);
    for (const AlphaKey& k : alphas) addAlpha(k.time, k.alpha);
}

Gradient Gradient::between(Color from, Color to) {
    // The alphas need keys of their own, because evaluate ignores the alpha of colour keys.
    return Gradient({{0, from}, {1, to}}, {{0, from.a}, {1, to.a}});
}

Gradient& Gradient::addColor(float time, Color c) {
    insertSorted(_colors, ColorKey{time, c});
    return *this;
}

Gradient& Gradient::addAlpha(float time, float a) {
    insertSorted(_alphas, AlphaKey{time, a});
    return *this;
}

void Gradient::clear() {
    _colors.clear();
    _alphas.clear();
}

Color Gradient::evaluate(float t) const {
    // White stands when there are no colour keys.
    Color c = Color::white();
    const size_t nc = _colors.size();
    if (nc == 1 || (nc > 1 && t <= _colors.front().time)) {
        c = _colors.front().color;
    } else if (nc > 1 && t >= _colors.back().time) {
        c = _colors.back().color;
    } else if (nc > 1) {
        const size_t i = segmentEnd(_colors, t);
        const ColorKey& from = _colors[i - 1];
        const ColorKey& to = _colors[i];
        c = Color::lerp(from.color, to.color, segmentFraction(from, to, t));
    }
    float a = 1.0f;
    const size_t na = _alphas.size();
    if (na == 1 || (na > 1 && t <= _alphas.front().time)) {
        a = _alphas.front().alpha;
    } else if (na > 1 && t >= _alphas.back().time) {
        a = _alphas.back().alpha;
    } else if (na > 1) {
        const size_t i = segmentEnd(_alphas, t);
        a = lerp(_alphas[i - 1].alpha, _alphas[i].alpha,
                 segmentFraction(_alphas[i - 1], _alphas[i], t));
    }
    // Replaces whatever alpha the colour blend produced, so the alpha keys, or 1 without them,
    // decide it.
    c.a = a;
    return c;
}

}  // namespace engine
