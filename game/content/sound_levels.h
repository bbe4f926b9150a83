#pragma once

#include <span>
#include <string>
#include <vector>

// How loud each sound is where it plays: the volumes the game plays its clips at, one table for
// the code that plays them and for the tools that measure them, and a loudness measure of how a
// clip sounds from a phone's small speaker.
namespace Hoopy::Content::levels {

// The volumes clips are played at (the sound service scales each voice by it). They stay near
// full: a clip is made as loud as it is heard, never made loud only to be turned down.
constexpr float Jump = 0.5f;
constexpr float Bounce = 1.0f;
constexpr float Rim = 0.5f;
constexpr float BallIn = 1.0f;
constexpr float Score = 0.5f;
constexpr float Fire = 0.7f;
constexpr float Timeout = 0.6f;
constexpr float Tick = 1.0f;
constexpr float ButtonClick = 0.6f;
constexpr float RewardStart = 0.5f;
constexpr float StarHit = 1.0f;
constexpr float Full = 1.0f;

/// Where a clip is heard.
enum class Kind { Play, Click, Menu };

/// One clip as the game plays it, and how loud it is heard there (dB, as loudness() measures
/// the clip at that volume): the taps and bounces under the baskets, the big moments over them.
struct Played {
    const char* clip;
    float volume;
    Kind kind;
    double heard;
};
/// Every clip the game plays, with its volume.
const std::vector<Played>& played();

/// The cut-off below which a phone's speaker gives little.
constexpr float PhoneLowCut = 300;

/// The loudness of a sound in dB: the highest mean power in any 400 ms (shorter sounds count
/// over 400 ms too, as the ear does), after a weighting that keeps what a small speaker plays
/// and hears highs the way the ear does. 0 dB is a full-scale sine at 1 kHz.
double loudness(std::span<const float> samples, int sampleRate);
/// The energy (sum of squares) of the sound as loudness() hears it.
double weightedEnergy(std::span<const float> samples, int sampleRate);
/// The share of the energy below PhoneLowCut.
double lowShare(std::span<const float> samples, int sampleRate);
/// Peak over mean power of the loudest 400 ms, in dB.
double crest(std::span<const float> samples, int sampleRate);

}  // namespace Hoopy::Content::levels
