/* Every function of this folder under a name of its own, so that it never meets the C
 * library's copy of the same function (override.c maps the standard names onto these). */
#ifndef HOOPLAND_LIBM_NAMES_H
#define HOOPLAND_LIBM_NAMES_H
#define sin hm_sin
#define cos hm_cos
#define sincos hm_sincos
#define atan2 hm_atan2
#define atan hm_atan
#define asin hm_asin
#define acos hm_acos
#define exp hm_exp
#define pow hm_pow
#define log hm_log
#define hypot hm_hypot
#define sinf hm_sinf
#define cosf hm_cosf
#define sincosf hm_sincosf
#define atan2f hm_atan2f
#define atanf hm_atanf
#define asinf hm_asinf
#define acosf hm_acosf
#define expf hm_expf
#define powf hm_powf
#define logf hm_logf
#define hypotf hm_hypotf
#define __sin hm__ksin
#define __cos hm__kcos
#define __rem_pio2 hm__rem_pio2
#define __rem_pio2_large hm__rem_pio2_large
#define __rem_pio2f hm__rem_pio2f
#define __sindf hm__ksindf
#define __cosdf hm__kcosdf
#define __exp_data hm__exp_data
#define __exp2f_data hm__exp2f_data
#define __pow_log_data hm__pow_log_data
#define __powf_log2_data hm__powf_log2_data
#define __log_data hm__log_data
#define __logf_data hm__logf_data
#define __math_xflowf hm__math_xflowf
#define __math_uflowf hm__math_uflowf
#define __math_oflowf hm__math_oflowf
#define __math_divzerof hm__math_divzerof
#define __math_invalidf hm__math_invalidf
#define __math_xflow hm__math_xflow
#define __math_uflow hm__math_uflow
#define __math_oflow hm__math_oflow
#define __math_divzero hm__math_divzero
#define __math_invalid hm__math_invalid
#endif
