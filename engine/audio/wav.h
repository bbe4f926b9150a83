#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

/// A sound file could not be read or written; the message starts with the file's path.
class AudioFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class WavFormat { Pcm16, Float32 };

/// Decoded WAV contents: interleaved float samples in -1..1.
struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;
    size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

/// Writes interleaved samples (clamped to -1..1 for PCM). The file is written beside the target
/// and renamed over it, so a failed write leaves an existing file as it was.
void writeWav(const std::filesystem::path& path, std::span<const float> interleaved, int sampleRate,
              int channels = 1, WavFormat format = WavFormat::Pcm16);
void writeWav(const std::filesystem::path& path, const AudioClip& clip,
              WavFormat format = WavFormat::Pcm16);

/// Reads 8/16/24/32-bit PCM and 32/64-bit float WAV, plain or extensible.
WavData readWavData(const std::filesystem::path& path);
/// Parses WAV bytes; `source` names them in error messages.
WavData parseWav(std::span<const std::byte> bytes, std::string_view source);
/// Reads a WAV file into a mono clip (channels averaged), named `name` or the file's stem.
AudioClipPtr readWav(const std::filesystem::path& path, std::string name = {});

}  // namespace engine
