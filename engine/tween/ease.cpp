/*
 * Turns linear progress into eased progress. `evaluate` settles both ends and NaN itself and
 * passes what lies strictly between 0 and 1 to `curve`, so the formulas there need not handle
 * other input. The in-out curves run an "in" shape at half size up to t = 0.5 and its mirror image
 * after it. The default ease is a plain global without a lock.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace engine::tween {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// Sets how far the Back curves swing past their ends: 1.70158 gives about 10 percent. The in-out
// form draws each half at half height, so its larger constant keeps the overshoot at about 10
// percent there too.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
// Angular steps of the Elastic sine. With t multiplied by 10 one swing lasts 0.3 of the tween; the
// in-out form multiplies by 20 and swings once per 0.225.
constexpr float kElastic = 2.0f * kPi / 3.0f;
constexpr float kElasticInOut = 2.0f * kPi / 4.5f;

Ease gDefault = Ease::OutQuad;

float outBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

float inPow(float t, int p) {
    return std::pow(t, static_cast<float>(p));
}
float outPow(float t, int p) {
    return 1.0f - std::pow(1.0f - t, static_cast<float>(p));
}
// The factor 2^(p-1) makes the halves meet: for p = 3 and t = 0.5 the first gives 4 * 0.125 = 0.5,
// and the second starts at 1 - 1/2 = 0.5.
float inOutPow(float t, int p) {
    return t < 0.5f ? std::pow(2.0f, static_cast<float>(p - 1)) * std::pow(t, static_cast<float>(p))
                    : 1.0f - std::pow(-2.0f * t + 2.0f, static_cast<float>(p)) / 2.0f;
}

float curve(Ease e, float t) {
    switch (e) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine:
            return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad:
            return inOutPow(t, 2);
        case Ease::InCubic:
            return inPow(t, 3);
        case Ease::OutCubic:
            return outPow(t, 3);
        case Ease::InOutCubic:
            return inOutPow(t, 3);
        case Ease::InQuart:
            return inPow(t, 4);
        case Ease::OutQuart:
            return outPow(t, 4);
        case Ease::InOutQuart:
            return inOutPow(t, 4);
        case Ease::InQuint:
            return inPow(t, 5);
        case Ease::OutQuint:
            return outPow(t, 5);
        case Ease::InOutQuint:
            return inOutPow(t, 5);
        case Ease::InExpo:
            return std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo:
            return 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f
                            : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        case Ease::InCirc:
            // The root is real only while t stays within -1..1; beyond that the result would be
            // NaN.
            return 1.0f - std::sqrt(1.0f - t * t);
        case Ease::OutCirc:
            return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
        case Ease::InOutCirc:
            return t < 0.5f
                       ? (1.0f - std::sqrt(1.0f - 4.0f * t * t)) / 2.0f
                       : (std::sqrt(1.0f - (-2.0f * t + 2.0f) * (-2.0f * t + 2.0f)) + 1.0f) / 2.0f;
        case Ease::InElastic:
            return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((t * 10.0f - 10.75f) * kElastic);
        case Ease::OutElastic:
            return std::pow(2.0f, -10.0f * t) * std::sin((t * 10.0f - 0.75f) * kElastic) + 1.0f;
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::pow(2.0f, 20.0f * t - 10.0f) *
                                std::sin((20.0f * t - 11.125f) * kElasticInOut)) /
                                  2.0f
                            : std::pow(2.0f, -20.0f * t + 10.0f) *
                                      std::sin((20.0f * t - 11.125f) * kElasticInOut) / 2.0f +
                                  1.0f;
        case Ease::InBack:
            return (kBack + 1.0f) * t * t * t - kBack * t * t;
        case Ease::OutBack: {
            const float u = t - 1.0f;
            return 1.0f + (kBack + 1.0f) * u * u * u + kBack * u * u;
        }
        case Ease::InOutBack: {
            if (t < 0.5f) {
                const float u = 2.0f * t;
                return u * u * ((kBackInOut + 1.0f) * u - kBackInOut) / 2.0f;
            }
            const float u = 2.0f * t - 2.0f;
            return (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f) / 2.0f;
        }
        case Ease::InBounce:
            // An "in" bounce is the "out" bounce played backwards and upside down.
            return 1.0f - outBounce(1.0f - t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - outBounce(1.0f - 2.0f * t)) / 2.0f
                            : (1.0f + outBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // Reached by a value cast from outside the enumeration, which then eases linearly.
    return t;
}

}  // namespace

// The first test is negated because NaN fails every comparison: `t <= 0` would let it through to
// the curve.
float evaluate(Ease ease, float t) {
    // The ends are pinned so that a finished tween lands exactly on its end value, whatever
    // rounding the curve's formula has there (Expo, Elastic and Bounce miss by a hair).
    if (!(t > 0.0f)) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    return curve(ease, t);
}

const char* easeName(Ease ease) {
    // Looked up by the enumerator's number, so the order must match Ease. A name too many fails to
    // compile, but one too few leaves a null pointer at the end.
    static constexpr const char* kNames[kEaseCount] = {
        "Linear",       "InSine",  "OutSine",  "InOutSine",  "InQuad",    "OutQuad",
        "InOutQuad",    "InCubic", "OutCubic", "InOutCubic", "InQuart",   "OutQuart",
        "InOutQuart",   "InQuint", "OutQuint", "InOutQuint", "InExpo",    "OutExpo",
        "InOutExpo",    "InCirc",  "OutCirc",  "InOutCirc",  "InElastic", "OutElastic",
        "InOutElastic", "InBack",  "OutBack",  "InOutBack",  "InBounce",  "OutBounce",
        "InOutBounce",
    };
    const int i = static_cast<int>(ease);
    return i >= 0 && i < kEaseCount ? kNames[i] : "?";
}

Ease defaultEase() {
    return gDefault;
}
void setDefaultEase(Ease ease) {
    gDefault = ease;
}

}  // namespace engine::tween
