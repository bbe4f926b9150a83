#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace engine {

/// Draws from a 64-bit engine by formulas of our own: the standard library's distributions are
/// left to each implementation (libstdc++ and libc++ turn the same engine output into different
/// numbers), which made the desktop and the page play one seed differently. These are the
/// formulas of the desktop's libstdc++, written out, so the desktop's play is what it was and
/// the page's is now the same.
namespace draw {
/// Uniform in [0, 1): the engine's 64 bits scaled, as generate_canonical<T> does with one draw.
template <typename T>
inline T canonical(std::mt19937_64& g) {
    const T u = T(g()) * T(0x1p-64);
    return u >= T(1) ? std::nextafter(T(1), T(0)) : u;
}
inline float unit(std::mt19937_64& g) {
    return canonical<float>(g);
}
/// Uniform integer in [0, n) for n >= 1, without bias (Lemire's multiply and reject).
inline uint64_t below(std::mt19937_64& g, uint64_t n) {
    unsigned __int128 m = (unsigned __int128)g() * n;
    uint64_t low = uint64_t(m);
    if (low < n) {
        const uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            m = (unsigned __int128)g() * n;
            low = uint64_t(m);
        }
    }
    return uint64_t(m >> 64);
}
/// Normal draws (Marsaglia's polar method: two at a time, the second kept for the next call).
struct Normal {
    double mean = 0, deviation = 1;
    bool saved = false;
    double next = 0;
    double operator()(std::mt19937_64& g) {
        double r;
        if (saved) {
            saved = false;
            r = next;
        } else {
            double x, y, r2;
            do {
                x = 2.0 * canonical<double>(g) - 1.0;
                y = 2.0 * canonical<double>(g) - 1.0;
                r2 = x * x + y * y;
            } while (r2 > 1.0 || r2 == 0.0);
            const double mult = std::sqrt(-2 * std::log(r2) / r2);
            next = x * mult;
            saved = true;
            r = y * mult;
        }
        return r * deviation + mean;
    }
};
}  // namespace draw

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
        const float past = std::nextafter(to, to + 1.0f);
        return draw::unit(_gen) * (past - from) + from;
    }
    /// Uniform integer in [from, to), like an exclusive upper bound; `from` when empty.
    int rangeInt(int from, int to) {
        if (to <= from) return from;
        return int(uint64_t(int64_t(from)) + draw::below(_gen, uint64_t(int64_t(to) - from)));
    }
    /// Uniform integer in [from, to], both included.
    int rangeIntInclusive(int from, int to) {
        if (to < from) std::swap(from, to);
        return int(uint64_t(int64_t(from)) + draw::below(_gen, uint64_t(int64_t(to) - from) + 1));
    }
    float value01() { return draw::unit(_gen); }
    std::mt19937_64& generator() { return _gen; }

  private:
    std::mt19937_64 _gen;
    uint64_t _seed;
};

}  // namespace engine
