/*
 * Holds the arithmetic behind transforms: degrees in, matrices for column vectors with the
 * translation in the fourth column. trs composes position, Euler angles and scale, and decompose
 * takes them apart again through eulerFromRotation, which relies on the exact turn order used by
 * rotation. Change one and the other must follow.
 */
#include "engine/core/math.h"

namespace engine {

// Result lies in [0, 360): -90 becomes 270.
float wrapAngle360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative such as -1e-8 rounds to exactly 360 in the addition above; this turns it
    // into 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Mat4 Mat4::rotation(Vec3 e) {
    if (e.x == 0 && e.y == 0) {
        // A turn in the plane (every 2D object): one sine and cosine instead of three; the
        // same numbers as the general form, whose other factors are then exactly 0 and 1.
        const float cz = std::cos(e.z * kDeg2Rad), sz = std::sin(e.z * kDeg2Rad);
        Mat4 r;
        r.m[0][0] = cz;
        r.m[0][1] = -sz;
        r.m[1][0] = sz;
        r.m[1][1] = cz;
        return r;
    }
    const float cx = std::cos(e.x * kDeg2Rad), sx = std::sin(e.x * kDeg2Rad);
    const float cy = std::cos(e.y * kDeg2Rad), sy = std::sin(e.y * kDeg2Rad);
    const float cz = std::cos(e.z * kDeg2Rad), sz = std::sin(e.z * kDeg2Rad);
    Mat4 r;
    // Ry * Rx * Rz: z first, then x, then y.
    r.m[0][0] = cy * cz + sy * sx * sz;
    r.m[0][1] = -cy * sz + sy * sx * cz;
    r.m[0][2] = sy * cx;
    r.m[1][0] = cx * sz;
    r.m[1][1] = cx * cz;
    r.m[1][2] = -sx;
    r.m[2][0] = -sy * cz + cy * sx * sz;
    r.m[2][1] = sy * sz + cy * sx * cz;
    r.m[2][2] = cy * cx;
    return r;
}

Mat4 Mat4::trs(Vec3 t, Vec3 e, Vec3 s) {
    Mat4 r = rotation(e);
    // Scaling the columns equals multiplying by the scale on the right, so points are scaled
    // first, then turned, then moved.
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] *= s.x;
        r.m[i][1] *= s.y;
        r.m[i][2] *= s.z;
    }
    r.m[0][3] = t.x;
    r.m[1][3] = t.y;
    r.m[2][3] = t.z;
    return r;
}

// In a * b, b acts on a point first.
Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] +
                        m[i][3] * o.m[3][j];
    return r;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

// Leaves out the translation, as suits directions and offsets.
Vec3 Mat4::transformVector(Vec3 v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
            m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
}

float Mat4::determinant3() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

Mat4 Mat4::inverse() const {
    const float det = determinant3();
    Mat4 r;
    // The determinant shrinks with the cube of a uniform scale: 1e-7 gives 1e-21 and already
    // counts as degenerate.
    if (std::fabs(det) < 1e-20f) {
        // A degenerate scale has no inverse; answer the identity rather than NaNs.
        return r;
    }
    const float id = 1.0f / det;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * id;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * id;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * id;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * id;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * id;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * id;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * id;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * id;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * id;
    // The inverse translation is the old one taken through the inverse 3x3 part and negated. With
    // scale 2 and x offset 6 it is -3: 1 maps to 8, and 8 * 0.5 - 3 gives 1 back.
    const Vec3 t = translation();
    for (int i = 0; i < 3; ++i) r.m[i][3] = -(r.m[i][0] * t.x + r.m[i][1] * t.y + r.m[i][2] * t.z);
    return r;
}

Vec3 eulerFromRotation(const Mat4& r) {
    // Rounding can push the entry slightly past 1, where asin would return NaN.
    const float sx = std::clamp(-r.m[1][2], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Both atan2 calls divide out cos x, which vanishes near 90 degrees; the limit is at about
    // 89.7.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(r.m[0][2], r.m[2][2]);
        z = std::atan2(r.m[1][0], r.m[1][1]);
    } else {
        // Gimbal lock: fold the z turn into y.
        z = 0.0f;
        // At x = 90 only y - z can be recovered: y = 50, z = 20 comes back as y = 30, z = 0.
        y = std::atan2(-r.m[2][0], r.m[0][0]);
    }
    return {wrapAngle360(x * kRad2Deg), wrapAngle360(y * kRad2Deg), wrapAngle360(z * kRad2Deg)};
}

void Mat4::decompose(Vec3& t, Vec3& e, Vec3& s) const {
    t = translation();
    Vec3 c0{m[0][0], m[1][0], m[2][0]}, c1{m[0][1], m[1][1], m[2][1]},
        c2{m[0][2], m[1][2], m[2][2]};
    s = {c0.length(), c1.length(), c2.length()};
    // A mirrored matrix does not tell which axis was flipped, so x takes the sign. Scale (1, -1,
    // 1) comes back as (-1, 1, 1) with a z turn of 180.
    if (determinant3() < 0) s.x = -s.x;
    Mat4 r;
    for (int i = 0; i < 3; ++i) {
        // A column of zero scale has lost its direction; the identity axis stands in and avoids
        // dividing by zero.
        r.m[i][0] = s.x != 0 ? m[i][0] / s.x : (i == 0 ? 1.0f : 0.0f);
        r.m[i][1] = s.y != 0 ? m[i][1] / s.y : (i == 1 ? 1.0f : 0.0f);
        r.m[i][2] = s.z != 0 ? m[i][2] / s.z : (i == 2 ? 1.0f : 0.0f);
    }
    e = eulerFromRotation(r);
}

void Bounds::encapsulate(Vec3 p) {
    Vec3 mn = min(), mx = max();
    mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
    mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
    setMinMax(mn, mx);
}

// Two opposite corners suffice, since each axis is widened separately.
void Bounds::encapsulate(const Bounds& b) {
    encapsulate(b.min());
    encapsulate(b.max());
}

}  // namespace engine
