/* hm_digest: see hm_math.h. */
#include "hm_math.h"

#include <string.h>

/* Each step depends on the hash so far, so the order of the results counts as well as their
   values. The shift folds high bits into the low ones, which the multiplication alone never does. */
static uint64_t mix(uint64_t h, uint64_t v) {
	h ^= v;
	h *= 0x100000001b3ULL;
	return h ^ (h >> 29);
}

static uint64_t bits64(double d) { uint64_t u; memcpy(&u, &d, sizeof u); return u; }
static uint32_t bits32(float f) { uint32_t u; memcpy(&u, &f, sizeof u); return u; }
static double dbl(uint64_t u) { double d; memcpy(&d, &u, sizeof d); return d; }
static float flt(uint32_t u) { float f; memcpy(&f, &u, sizeof f); return f; }

/* The arguments come from a fixed start by wrapping unsigned arithmetic. Changing the count, the
   constants or the order of the calls changes the answer, and HM_DIGEST_EXPECTED with it. */
uint64_t hm_digest(void) {
	uint64_t h = 0xcbf29ce484222325ULL, s = 0x9e3779b97f4a7c15ULL;
	for (int i = 0; i < 20000; i++) {
		/* Random bit patterns: every magnitude and sign, NaNs and infinities now and then;
		 * every fourth argument a small one, where the play's values are. */
		s = s * 6364136223846793005ULL + 1442695040888963407ULL;
		uint64_t r = s ^ (s >> 31);
		/* When i is a multiple of 4, r >> 11 leaves 53 bits, which a double holds exactly; scaling
		   gives x in [0, 32) and y in [0, 8). */
		double x = (i & 3) ? dbl(r) : (double)(int64_t)(r >> 11) * 0x1p-48;
		double y = (i & 3) ? dbl(r * 0xff51afd7ed558ccdULL) : (double)(int64_t)((r * 0xff51afd7ed558ccdULL) >> 11) * 0x1p-50;
		float xf = (i & 3) ? flt((uint32_t)r) : (float)x, yf = (i & 3) ? flt((uint32_t)(r >> 32)) : (float)y;
		double sd, cd;
		float sf, cf;
		hm_sincos(x, &sd, &cd);
		hm_sincosf(xf, &sf, &cf);
		const double d[] = {hm_sin(x), hm_cos(x), sd, cd, hm_atan2(y, x), hm_atan(x), hm_asin(x), hm_acos(x),
		                    hm_exp(x), hm_pow(x, y), hm_log(x), hm_hypot(x, y)};
		const float f[] = {hm_sinf(xf), hm_cosf(xf), sf, cf, hm_atan2f(yf, xf), hm_atanf(xf), hm_asinf(xf),
		                   hm_acosf(xf), hm_expf(xf), hm_powf(xf, yf), hm_logf(xf), hm_hypotf(xf, yf)};
		/* NaNs can differ in sign and payload between platforms, so each is hashed as one
		   constant. */
		for (unsigned k = 0; k < sizeof d / sizeof d[0]; k++) h = mix(h, d[k] != d[k] ? 0x7ff8ULL : bits64(d[k]));
		for (unsigned k = 0; k < sizeof f / sizeof f[0]; k++) h = mix(h, f[k] != f[k] ? 0x7fc0ULL : bits32(f[k]));
	}
	return h;
}
