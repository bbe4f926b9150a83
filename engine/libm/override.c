/* The standard names of the functions of this folder, defined by the program itself: its own
 * code and the libraries it links (Box2D calls sinf, cosf, sincosf, atan2f and expf) get these
 * instead of the C library's. In the page the static link takes them before the C library's
 * archive; on the desktop the program's definitions come first in the dynamic linker's search,
 * ahead of libm, for the shared Box2D as for the program. So both run one implementation. */
#include <math.h>

#define HM_DECLARE(type, name, args) type hm_##name args;
HM_DECLARE(double, sin, (double))
HM_DECLARE(double, cos, (double))
HM_DECLARE(void, sincos, (double, double*, double*))
HM_DECLARE(double, atan2, (double, double))
HM_DECLARE(double, atan, (double))
HM_DECLARE(double, asin, (double))
HM_DECLARE(double, acos, (double))
HM_DECLARE(double, exp, (double))
HM_DECLARE(double, pow, (double, double))
HM_DECLARE(double, log, (double))
HM_DECLARE(double, hypot, (double, double))
HM_DECLARE(float, sinf, (float))
HM_DECLARE(float, cosf, (float))
HM_DECLARE(void, sincosf, (float, float*, float*))
HM_DECLARE(float, atan2f, (float, float))
HM_DECLARE(float, atanf, (float))
HM_DECLARE(float, asinf, (float))
HM_DECLARE(float, acosf, (float))
HM_DECLARE(float, expf, (float))
HM_DECLARE(float, powf, (float, float))
HM_DECLARE(float, logf, (float))
HM_DECLARE(float, hypotf, (float, float))

double sin(double x) { return hm_sin(x); }
double cos(double x) { return hm_cos(x); }
void sincos(double x, double* s, double* c) { hm_sincos(x, s, c); }
double atan2(double y, double x) { return hm_atan2(y, x); }
double atan(double x) { return hm_atan(x); }
double asin(double x) { return hm_asin(x); }
double acos(double x) { return hm_acos(x); }
double exp(double x) { return hm_exp(x); }
double pow(double x, double y) { return hm_pow(x, y); }
double log(double x) { return hm_log(x); }
double hypot(double x, double y) { return hm_hypot(x, y); }
float sinf(float x) { return hm_sinf(x); }
float cosf(float x) { return hm_cosf(x); }
void sincosf(float x, float* s, float* c) { hm_sincosf(x, s, c); }
float atan2f(float y, float x) { return hm_atan2f(y, x); }
float atanf(float x) { return hm_atanf(x); }
float asinf(float x) { return hm_asinf(x); }
float acosf(float x) { return hm_acosf(x); }
float expf(float x) { return hm_expf(x); }
float powf(float x, float y) { return hm_powf(x, y); }
float logf(float x) { return hm_logf(x); }
float hypotf(float x, float y) { return hm_hypotf(x, y); }
