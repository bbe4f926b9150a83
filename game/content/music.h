#pragma once

#include <span>
#include <vector>

#include "game/content/sounds.h"

// The soundtrack, made by the same synthesizer as the effects: a calm loop for the menus and a
// livelier one for play, in A minor (the effects' notes are those of C major), kept mostly below
// the effects' band so that they sit on top of it.
namespace Hoopy::Content::music {

/// Sample rate of the loops: the music has nothing above a few kilohertz, and half the rate of
/// the effects keeps the loops half the size in memory and in the content cache.
constexpr int kRate = 22050;
/// The loops' loudness (levels::loudness over half-second windows, the median of them).
constexpr double kLevel = -29.0;

/// The loops, by library name: "music/menu" and "music/play". Each plays on into its own start
/// (every note and echo that runs past the end is folded back over the beginning), so looped it
/// has no seam.
std::vector<sounds::ClipJob> loopJobs();

/// The median half-second loudness of a loop (how kLevel is measured).
double medianLoudness(std::span<const float> samples, int rate);

}  // namespace Hoopy::Content::music
