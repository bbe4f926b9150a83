#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace Hoopy::Content::sounds {

/// Peak level every finished clip is normalised to at most: headroom for overlapping voices.
constexpr float kMaxPeak = 0.9f;

/// One clip to synthesize, by its library name.
struct ClipJob {
    std::string name;
    std::function<engine::AudioClipPtr()> make;
};
/// Every sound effect of the game.
std::vector<ClipJob> clipJobs();

/// How hard the finishing limiter rounded off a clip's loudest peak: the factor by which that
/// peak stood over what is left of it (1: untouched). Worked back from the finished peak, as the
/// limiter's curve can be undone.
double squashOf(float finishedPeak);

/// The short click answered for a clip that does not exist.
engine::AudioClipPtr placeholderClick();

}  // namespace Hoopy::Content::sounds
