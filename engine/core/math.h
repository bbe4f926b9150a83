/*
 * Plain value types for 2D and 3D arithmetic, colours, affine transforms and axis-aligned boxes,
 * with a few scalar helpers they build on. Binary operators return a new value, while the compound
 * forms change the object in place and return it for chaining. Interpolation runs through the same
 * a + (b - a) * t formula in the scalars, vectors and colours. Rotations cross the interface as
 * Euler angles in degrees.
 */
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
// Multiply degrees by this before std::sin or std::cos, which take radians: 180 becomes kPi.
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

// A NaN fails both comparisons and comes back unchanged.
inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
// t is not limited, so values outside 0..1 extrapolate: lerp(2, 6, 1.5) is 8. Rounding can leave
// the result at t = 1 slightly off b.
inline float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}
inline float lerpClamped(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
// The tolerance is absolute, not relative. Near 1000 neighbouring floats lie about 6e-5 apart, so
// the default eps accepts only equal values there; pass a larger one for large magnitudes. NaN
// never matches.
inline bool approximately(float a, float b, float eps = 1e-5f) {
    return std::fabs(a - b) <= eps;
}

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2& operator+=(Vec2 o) {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vec2& operator-=(Vec2 o) {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vec2& operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact comparison per component, with no tolerance; use approximately() on the components of
    // computed values.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    // Saves the square root when only comparing distances: (3, 4) gives 25, to be tested against a
    // squared radius such as 5 * 5.
    float lengthSquared() const { return x * x + y * y; }
    Vec2 normalized() const {
        float l = length();
        // A length of 1e-9 or less yields the zero vector instead of a division by almost nothing,
        // so callers can't assume the result has length 1.
        return l > 1e-9f ? Vec2{x / l, y / l} : Vec2{};
    }
    static float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
    static float distance(Vec2 a, Vec2 b) { return (a - b).length(); }
    static Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
    // Not explicit, so a Vec2 converts silently wherever a Vec3 is expected, landing at z = 0.
    constexpr Vec3(Vec2 v, float z_ = 0.0f) : x(v.x), y(v.y), z(z_) {}
    constexpr Vec2 xy() const { return {x, y}; }
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vec3& operator-=(Vec3 o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vec3& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    constexpr bool operator==(const Vec3&) const = default;
    float length() const { return std::sqrt(x * x + y * y + z * z); }
    static Vec3 lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
    static constexpr Vec3 one() { return {1, 1, 1}; }
    static constexpr Vec3 zero() { return {0, 0, 0}; }
    // Multiplies per component; operator* takes only a single factor.
    static Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // Argument order sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapping them gives
    // (0,0,-1).
    static Vec3 cross(Vec3 a, Vec3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
};

/// RGBA colour, components 0..1 as floats.
struct Color {
    // The default is opaque white, the neutral value for operator*.
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    // Tints per channel, alpha included: two half-transparent colours multiply to alpha 0.25.
    // Results are not clamped.
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    static Color lerp(const Color& x, const Color& y, float t) {
        // The engine:: prefix is required, because inside Color the plain name lerp finds this
        // static member and hides the free function.
        return {engine::lerp(x.r, y.r, t), engine::lerp(x.g, y.g, t), engine::lerp(x.b, y.b, t),
                engine::lerp(x.a, y.a, t)};
    }
    /// From 0xRRGGBB or 0xRRGGBBAA-style bytes.
    static constexpr Color rgb8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    // Transparent black, not transparent white: halfway from here to white() is grey at half
    // alpha.
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

/// Affine 3D transform as a 4x4 matrix, row-major, acting on column vectors.
struct Mat4 {
    // Indexed m[row][column]. The initialiser is the identity, which identity() relies on when it
    // returns {}.
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 identity() { return {}; }
    /// Translation * rotation (Euler degrees, applied z, then x, then y) * scale.
    static Mat4 trs(Vec3 t, Vec3 eulerDeg, Vec3 s);
    static Mat4 rotation(Vec3 eulerDeg);
    Mat4 operator*(const Mat4& o) const;
    Vec3 transformPoint(Vec3 p) const;
    Vec3 transformVector(Vec3 v) const;
    // With column vectors the offset sits in the last column, not the last row.
    Vec3 translation() const { return {m[0][3], m[1][3], m[2][3]}; }
    float determinant3() const;
    /// Inverse of an affine matrix.
    Mat4 inverse() const;
    /// Splits into translation, Euler rotation (degrees, 0..360) and scale; assumes no shear.
    void decompose(Vec3& t, Vec3& eulerDeg, Vec3& s) const;
};

/// Euler angles (degrees, 0..360) of a pure rotation matrix built as Ry * Rx * Rz.
Vec3 eulerFromRotation(const Mat4& r);
/// Wraps an angle into [0, 360).
float wrapAngle360(float deg);

/// Axis-aligned bounds in world space: centre and size (extent is half the size).
struct Bounds {
    Vec3 center;
    Vec3 size;
    // Assumes no component of size is negative; otherwise min() and max() trade places on that
    // axis.
    Vec3 min() const { return center - size * 0.5f; }
    Vec3 max() const { return center + size * 0.5f; }
    Vec3 extents() const { return size * 0.5f; }
    // The corners are not sorted, so mn must be the lower one on each axis. Corners (0,0,0) and
    // (4,2,0) give centre (2,1,0) and size (4,2,0).
    void setMinMax(Vec3 mn, Vec3 mx) {
        center = (mn + mx) * 0.5f;
        size = mx - mn;
    }
    void encapsulate(Vec3 p);
    void encapsulate(const Bounds& b);
};

/// Axis-aligned rectangle: position of the lower-left corner and size.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
    constexpr bool contains(Vec2 p) const {
        // All four edges count as inside, so a point on the border shared by two touching
        // rectangles is in both. A negative width or height isn't normalised: Rect(0, 0, -1, 1)
        // contains nothing.
        return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
    }
    constexpr Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace engine
