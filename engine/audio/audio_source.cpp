/*
 * Passes an object's play requests to the world's AudioSystem, using the volume and pitch set at
 * the moment of the call.
 */
#include "engine/audio/audio_source.h"

#include <fmt/format.h>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"

namespace engine {

void AudioSource::playOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    // Tested first, so a muted source logs no warning even when disabled.
    if (mute) return;
    if (!isActiveAndEnabled()) {
        log::warning(fmt::format("AudioSource: cannot play '{}' while inactive or disabled",
                                 oneShot ? oneShot->name() : "(no clip)"));
        return;
    }
    world().system<AudioSystem>().play(oneShot, volume * volumeScale, pitch);
}

}  // namespace engine
