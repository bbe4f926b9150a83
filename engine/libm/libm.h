/* The build's own copy of the C library's math (from musl, whose code the browser build's
 * runtime uses too): one implementation of sin, cos, atan2, exp, pow and their kin, compiled
 * into the desktop program and the page alike, so that the simulation computes the same bits
 * on both. This header takes the place of musl's internal libm.h: the helpers its files use,
 * and every function renamed to hm_* (math.h keeps the C library's declarations; override.c
 * puts ours under the standard names). Force-included into each file of this folder. */
#ifndef HOOPLAND_LIBM_H
#define HOOPLAND_LIBM_H

#ifndef _DEFAULT_SOURCE
#define _DEFAULT_SOURCE 1 /* M_PI_2 and kin */
#endif
#include <float.h>
#include <math.h>
#include <stdint.h>

#if FLT_EVAL_METHOD != 0
#error \
    "the deterministic math needs float and double evaluated at their own precision (FLT_EVAL_METHOD 0)"
#endif

#include "names.h"

/* The renamed functions' prototypes (math.h declared the C library's names). */
double sin(double);
double cos(double);
void sincos(double, double*, double*);
double atan2(double, double);
double atan(double);
double asin(double);
double acos(double);
double exp(double);
double pow(double, double);
double log(double);
double hypot(double, double);
float sinf(float);
float cosf(float);
void sincosf(float, float*, float*);
float atan2f(float, float);
float atanf(float);
float asinf(float);
float acosf(float);
float expf(float);
float powf(float, float);
float logf(float);
float hypotf(float, float);

#define hidden __attribute__((__visibility__("hidden")))

#define WANT_ROUNDING 1
#define WANT_SNAN 0
#define issignalingf_inline(x) 0
#define issignaling_inline(x) 0
#define TOINT_INTRINSICS 0

#define predict_true(x) __builtin_expect(!!(x), 1)
#define predict_false(x) __builtin_expect(x, 0)

static inline float eval_as_float(float x) {
    float y = x;
    return y;
}
static inline double eval_as_double(double x) {
    double y = x;
    return y;
}
static inline float fp_barrierf(float x) {
    volatile float y = x;
    return y;
}
static inline double fp_barrier(double x) {
    volatile double y = x;
    return y;
}
static inline void fp_force_evalf(float x) {
    volatile float y;
    y = x;
    (void)y;
}
static inline void fp_force_eval(double x) {
    volatile double y;
    y = x;
    (void)y;
}

/* Evaluated for the floating-point flags only; the results never depend on it. */
#define FORCE_EVAL(x)                   \
    do {                                \
        if (sizeof(x) == sizeof(float)) \
            fp_force_evalf(x);          \
        else                            \
            fp_force_eval(x);           \
    } while (0)

#define asuint(f)    \
    ((union {        \
        float _f;    \
        uint32_t _i; \
    }){f})           \
        ._i
#define asfloat(i)   \
    ((union {        \
        uint32_t _i; \
        float _f;    \
    }){i})           \
        ._f
#define asuint64(f)  \
    ((union {        \
        double _f;   \
        uint64_t _i; \
    }){f})           \
        ._i
#define asdouble(i)  \
    ((union {        \
        uint64_t _i; \
        double _f;   \
    }){i})           \
        ._f

#define EXTRACT_WORDS(hi, lo, d)    \
    do {                            \
        uint64_t __u = asuint64(d); \
        (hi) = __u >> 32;           \
        (lo) = (uint32_t)__u;       \
    } while (0)
#define GET_HIGH_WORD(hi, d)      \
    do {                          \
        (hi) = asuint64(d) >> 32; \
    } while (0)
#define GET_LOW_WORD(lo, d)           \
    do {                              \
        (lo) = (uint32_t)asuint64(d); \
    } while (0)
#define INSERT_WORDS(d, hi, lo)                                  \
    do {                                                         \
        (d) = asdouble(((uint64_t)(hi) << 32) | (uint32_t)(lo)); \
    } while (0)
#define SET_HIGH_WORD(d, hi) INSERT_WORDS(d, hi, (uint32_t)asuint64(d))
#define SET_LOW_WORD(d, lo) INSERT_WORDS(d, asuint64(d) >> 32, lo)
#define GET_FLOAT_WORD(w, d) \
    do {                     \
        (w) = asuint(d);     \
    } while (0)
#define SET_FLOAT_WORD(d, w) \
    do {                     \
        (d) = asfloat(w);    \
    } while (0)

hidden int __rem_pio2_large(double*, double*, int, int, int);
hidden int __rem_pio2(double, double*);
hidden double __sin(double, double, int);
hidden double __cos(double, double);
hidden int __rem_pio2f(float, double*);
hidden float __sindf(double);
hidden float __cosdf(double);

hidden float __math_xflowf(uint32_t, float);
hidden float __math_uflowf(uint32_t);
hidden float __math_oflowf(uint32_t);
hidden float __math_divzerof(uint32_t);
hidden float __math_invalidf(float);
hidden double __math_xflow(uint32_t, double);
hidden double __math_uflow(uint32_t);
hidden double __math_oflow(uint32_t);
hidden double __math_divzero(uint32_t);
hidden double __math_invalid(double);

#endif
