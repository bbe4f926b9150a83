#pragma once

#include <cstdint>
#include <random>

namespace engine {

/// The engine's random source; seeded once (`--seed`) so that runs can be repeated.
class Random {
public:
    explicit Random(uint64_t seed = 5489u) : _gen(seed), _seed(seed) {}
    void seed(uint64_t s) {
        _gen.seed(s);
        _seed = s;
    }
    /// The last seed given: for looks that should repeat with the run without drawing from
    /// (and so changing) the stream the play uses.
    uint64_t seedValue() const { return _seed; }
    /// Uniform in [from, to], both ends included.
    float range(float from, float to) {
        if (from > to) std::swap(from, to);
        return std::uniform_real_distribution<float>(from, std::nextafter(to, to + 1.0f))(_gen);
    }
    /// Uniform integer in [from, to), like an exclusive upper bound; `from` when empty.
    int rangeInt(int from, int to) {
        if (to <= from) return from;
        return std::uniform_int_distribution<int>(from, to - 1)(_gen);
    }
    /// Uniform integer in [from, to], both included.
    int rangeIntInclusive(int from, int to) {
        if (to < from) std::swap(from, to);
        return std::uniform_int_distribution<int>(from, to)(_gen);
    }
    float value01() { return std::uniform_real_distribution<float>(0.0f, 1.0f)(_gen); }
    std::mt19937_64& generator() { return _gen; }

private:
    std::mt19937_64 _gen;
    uint64_t _seed;
};

}  // namespace engine
