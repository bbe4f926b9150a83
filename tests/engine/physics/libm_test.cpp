// The build's own math functions (engine/libm): accurate over their whole argument ranges
// against a reference of higher precision, the same bits as the page computes, and the ones
// the program and the shared Box2D really call.
#include <box2d/box2d.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "engine/libm/hm_math.h"

namespace {

// Arguments for one function: random bit patterns (every exponent, both signs, now and then a
// NaN or an infinity), values of the play's size, and the special values.
template <typename T>
struct Arguments {
    uint64_t state = 0x243f6a8885a308d3ULL;
    uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state ^ (state >> 29);
    }
    T any() {
        if constexpr (sizeof(T) == 4) {
            const uint32_t u = uint32_t(next() >> 32);
            T t;
            std::memcpy(&t, &u, 4);
            return t;
        } else {
            const uint64_t u = next();
            T t;
            std::memcpy(&t, &u, 8);
            return t;
        }
    }
    T small() { return T((int64_t(next() >> 12) - (int64_t(1) << 51)) * 0x1p-47); }  // |x| < 16
    T nth(int i) {
        static const T specials[] = {T(0),
                                     -T(0),
                                     T(1),
                                     -T(1),
                                     T(0.5),
                                     std::numeric_limits<T>::infinity(),
                                     -std::numeric_limits<T>::infinity(),
                                     std::numeric_limits<T>::quiet_NaN(),
                                     std::numeric_limits<T>::denorm_min(),
                                     std::numeric_limits<T>::min(),
                                     std::numeric_limits<T>::max(),
                                     -std::numeric_limits<T>::max(),
                                     T(M_PI),
                                     T(1e22)};
        const int n = int(sizeof specials / sizeof specials[0]);
        if (i < n) return specials[i];
        return i % 3 ? any() : small();
    }
};

// The error of `got` in units in the last place of T at the reference value.
template <typename T>
long double ulpError(T got, long double ref) {
    using L = std::numeric_limits<T>;
    if (std::isnan(ref)) return std::isnan(got) ? 0 : 1e9;
    if (std::isinf(ref) || std::fabs(ref) > (long double)L::max()) {
        // Beyond the type's range: the correctly rounded answer is infinity or the largest value.
        if (std::isinf(got) && std::signbit(got) == std::signbit(ref)) return 0;
        return std::fabs(got) == L::max() ? 0.5 : 1e9;
    }
    if (std::isnan(got) || std::isinf(got)) return 1e9;
    int e = 0;
    std::frexp(ref, &e);
    const long double ulp = std::ldexp(1.0L, std::max(e - L::digits, L::min_exponent - L::digits));
    return std::fabs((long double)got - ref) / ulp;
}

struct Case1 {
    const char* name;
    std::function<double(double)> d;
    std::function<float(float)> f;
    long double (*ref)(long double);
};
struct Case2 {
    const char* name;
    std::function<double(double, double)> d;
    std::function<float(float, float)> f;
    long double (*ref)(long double, long double);
    long double maxUlps;
};

constexpr int kSamples = 60000;
// The functions are within one unit in the last place everywhere (most within half a unit and
// a little: correctly rounded nearly always); atan2 within one and a half (its reduction of y/x
// costs up to half a unit more: measured 1.16 for float, 1.08 for double).
constexpr long double kMaxUlps = 1.0;
constexpr long double kMaxUlpsAtan2 = 1.5;

template <typename T, typename F>
void checkOne(const char* name, F fn, long double (*ref)(long double)) {
    Arguments<T> args;
    long double worst = 0;
    T worstAt = 0;
    for (int i = 0; i < kSamples; ++i) {
        const T x = args.nth(i);
        const long double e = ulpError<T>(fn(x), ref((long double)x));
        if (e > worst) worst = e, worstAt = x;
    }
    EXPECT_LE(worst, kMaxUlps) << name << (sizeof(T) == 4 ? "f" : "") << " is off by "
                               << double(worst) << " ulp at " << double(worstAt);
}

template <typename T, typename F>
void checkTwo(const char* name, F fn, long double (*ref)(long double, long double),
              long double maxUlps) {
    Arguments<T> args;
    long double worst = 0;
    T wx = 0, wy = 0;
    for (int i = 0; i < kSamples; ++i) {
        // Every pair of special values first, then random and small ones.
        const bool pairs = i < 14 * 14;
        const T x = args.nth(pairs ? i % 14 : i), y = args.nth(pairs ? i / 14 : i + 1);
        const long double e = ulpError<T>(fn(x, y), ref((long double)x, (long double)y));
        if (e > worst) worst = e, wx = x, wy = y;
    }
    EXPECT_LE(worst, maxUlps) << name << (sizeof(T) == 4 ? "f" : "") << " is off by "
                              << double(worst) << " ulp at (" << double(wx) << ", " << double(wy)
                              << ")";
}

long double refSin(long double x) {
    return sinl(x);
}
long double refCos(long double x) {
    return cosl(x);
}
long double refAtan(long double x) {
    return atanl(x);
}
long double refAsin(long double x) {
    return asinl(x);
}
long double refAcos(long double x) {
    return acosl(x);
}
long double refExp(long double x) {
    return expl(x);
}
long double refLog(long double x) {
    return logl(x);
}
long double refAtan2(long double y, long double x) {
    return atan2l(y, x);
}
long double refPow(long double x, long double y) {
    return powl(x, y);
}
long double refHypot(long double x, long double y) {
    return hypotl(x, y);
}

// Against the C library's long double functions (11 more bits than double): every function,
// float and double, over random bit patterns (all of its range), values of the play's size and
// the special values.
TEST(OwnMath, IsWithinOneUlpOfAHigherPrecisionReferenceOverTheWholeRange) {
    const Case1 one[] = {
        {"sin", hm_sin, hm_sinf, refSin},
        {"cos", hm_cos, hm_cosf, refCos},
        {"sincos.sin",
         [](double x) {
             double s, c;
             hm_sincos(x, &s, &c);
             return s;
         },
         [](float x) {
             float s, c;
             hm_sincosf(x, &s, &c);
             return s;
         },
         refSin},
        {"sincos.cos",
         [](double x) {
             double s, c;
             hm_sincos(x, &s, &c);
             return c;
         },
         [](float x) {
             float s, c;
             hm_sincosf(x, &s, &c);
             return c;
         },
         refCos},
        {"atan", hm_atan, hm_atanf, refAtan},
        {"asin", hm_asin, hm_asinf, refAsin},
        {"acos", hm_acos, hm_acosf, refAcos},
        {"exp", hm_exp, hm_expf, refExp},
        {"log", hm_log, hm_logf, refLog},
    };
    for (const Case1& c : one) {
        checkOne<double>(c.name, c.d, c.ref);
        checkOne<float>(c.name, c.f, c.ref);
    }
    const Case2 two[] = {
        {"atan2", hm_atan2, hm_atan2f, refAtan2, kMaxUlpsAtan2},
        {"pow", hm_pow, hm_powf, refPow, kMaxUlps},
        {"hypot", hm_hypot, hm_hypotf, refHypot, kMaxUlps},
    };
    for (const Case2& c : two) {
        checkTwo<double>(c.name, c.d, c.ref, c.maxUlps);
        checkTwo<float>(c.name, c.f, c.ref, c.maxUlps);
    }
    // Ranges the play lives in, densely: angles, and powers of ordinary sizes.
    for (int i = -20000; i <= 20000; ++i) {
        const double a = i * 0.000314159;
        EXPECT_LE(ulpError<double>(hm_sin(a), sinl(a)), kMaxUlps) << a;
        EXPECT_LE(ulpError<float>(hm_sinf(float(a)), sinl(float(a))), kMaxUlps) << a;
        EXPECT_LE(ulpError<float>(hm_cosf(float(a)), cosl(float(a))), kMaxUlps) << a;
        EXPECT_LE(ulpError<float>(hm_atan2f(float(a), 1.5f), atan2l(float(a), 1.5f)), kMaxUlpsAtan2)
            << a;
        const double b = 0.01 + (i + 20000) * 0.0005;
        EXPECT_LE(ulpError<double>(hm_pow(b, 2.7), powl(b, (long double)2.7)), kMaxUlps) << b;
    }
}

// The page runs the same code compiled for WebAssembly; its digest of results is checked in
// the browser test against the same constant.
TEST(OwnMath, GivesTheBitsThePageGives) {
    EXPECT_EQ(hm_digest(), HM_DIGEST_EXPECTED) << std::hex << hm_digest();
}

// The standard names are ours for the whole program: for its own code and, through the
// dynamic linker, for the shared Box2D, which computes a body's rotation with sinf and cosf.
TEST(OwnMath, TheProgramAndBox2DCallTheseFunctions) {
    for (const char* name :
         {"sin",   "cos",   "sincos", "atan2", "atan", "asin",    "acos",   "exp",
          "pow",   "log",   "hypot",  "sinf",  "cosf", "sincosf", "atan2f", "atanf",
          "asinf", "acosf", "expf",   "powf",  "logf", "hypotf"}) {
        void* found = dlsym(RTLD_DEFAULT, name);
        Dl_info info{};
        ASSERT_TRUE(found && dladdr(found, &info)) << name;
        const std::string from = info.dli_fname ? info.dli_fname : "";
        EXPECT_EQ(from.find("libm."), std::string::npos) << name << " comes from " << from;
    }
    volatile float probe = 0.3f;
    EXPECT_EQ(std::sin(float(probe)), hm_sinf(probe));

    // An angle where the C library's sinf differs from ours, so the body's rotation tells whose
    // sinf Box2D called.
    void* libm = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(libm);
    auto systemSinf = reinterpret_cast<float (*)(float)>(dlsym(libm, "sinf"));
    ASSERT_TRUE(systemSinf);
    float angle = 0;
    Arguments<float> args;
    for (int i = 0; i < 2000000 && angle == 0; ++i) {
        const float a = args.small();
        if (systemSinf(a) != hm_sinf(a)) angle = a;
    }
    dlclose(libm);
    if (angle == 0) GTEST_SKIP() << "this C library's sinf agrees with ours everywhere tried";
    b2World world(b2Vec2(0, 0));
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.CreateBody(&def);
    body->SetTransform(b2Vec2(0, 0), angle);  // computed inside the library
    EXPECT_EQ(body->GetTransform().q.s, hm_sinf(angle)) << "at " << angle;
}

}  // namespace
