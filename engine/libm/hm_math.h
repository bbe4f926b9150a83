/* The build's own math functions by their own names (override.c also gives them the standard
 * names), and a digest of their results for checking that two builds compute the same bits. */
#ifndef HOOPLAND_HM_MATH_H
#define HOOPLAND_HM_MATH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

double hm_sin(double);
double hm_cos(double);
void hm_sincos(double, double*, double*);
double hm_atan2(double, double);
double hm_atan(double);
double hm_asin(double);
double hm_acos(double);
double hm_exp(double);
double hm_pow(double, double);
double hm_log(double);
double hm_hypot(double, double);
float hm_sinf(float);
float hm_cosf(float);
void hm_sincosf(float, float*, float*);
float hm_atan2f(float, float);
float hm_atanf(float);
float hm_asinf(float);
float hm_acosf(float);
float hm_expf(float);
float hm_powf(float, float);
float hm_logf(float);
float hm_hypotf(float, float);

/* A hash of every function's results over a fixed spread of arguments (all magnitudes, both
 * signs, the special values). Equal on two builds: they compute the same bits. */
uint64_t hm_digest(void);
/* What hm_digest answers: the same on the desktop and in the page (both tests check it). A
 * change of the functions that changes a result changes it, and every replay with it. */
#define HM_DIGEST_EXPECTED 0x92a2f37398767cc3ULL

#ifdef __cplusplus
}
#endif

#endif
