#pragma once

#include <memory>

namespace engine {
class AudioDevice;
class Mixer;
}  // namespace engine

/// The page's sound through an AudioWorklet: made inside a user activation, it returns null
/// where the browser has no AudioWorklet (the caller keeps SDL's ScriptProcessorNode output).
/// The page's frames mix ahead into the worklet's queue: call `pumpBrowserAudio` every frame.
std::unique_ptr<engine::AudioDevice> makeWorkletAudioDevice(engine::Mixer& mixer);
void pumpBrowserAudio(engine::AudioDevice& device);
