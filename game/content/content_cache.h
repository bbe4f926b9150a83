#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/render/sprite.h"

namespace Hoopy::Content {

/// What one piece of content generation made: named pictures and sounds.
struct Output {
    std::vector<std::pair<std::string, engine::SpritePtr>> sprites;
    std::vector<std::pair<std::string, engine::AudioClipPtr>> clips;
};

/// Generated content kept on disk between runs, keyed by a hash of what each piece depends on
/// (its name, its descriptor and the program build). The file carries a checksum over all of
/// it: a file that is cut short, altered or made by another build is ignored as a whole and the
/// content made afresh, never half trusted.
class ContentCache {
  public:
    /// A key for content described by `descriptor` (what it depends on beyond the code).
    static uint64_t keyOf(std::string_view descriptor);
    /// Identifies the running program's build (its build id), so that new code never reads old
    /// pictures.
    static uint64_t buildKey();
    /// 64-bit checksum of bytes.
    static uint64_t checksum(std::string_view bytes);

    enum class LoadResult { Loaded, Missing, Rejected };
    /// Reads the file at `path`; Rejected (with `why`) when it cannot be trusted.
    LoadResult load(const std::string& path, std::string* why = nullptr);
    /// Writes every entry to `path` atomically.
    bool save(const std::string& path, std::string* error) const;

    /// The stored output for `key`; null when there is none.
    const Output* find(uint64_t key) const;
    void put(uint64_t key, Output output);
    size_t size() const { return _entries.size(); }

    /// The cache file of this build in `folder`: named by the build, so that two builds (a
    /// Release and a sanitizer build, or two clones) never evict each other's content.
    static std::string fileIn(const std::string& folder);
    /// Removes the cache files of other builds in `folder` beyond the `keep` written last (and
    /// the single `content.cache` of older versions), so that rebuilds do not fill the disk.
    static void pruneOthers(const std::string& folder, size_t keep = kKeptBuilds);
    static constexpr size_t kKeptBuilds = 3;
    /// The user's cache folder for the game ($XDG_CACHE_HOME/hoopland, ~/.cache/hoopland);
    /// empty when there is none.
    static std::string userFolder();

  private:
    std::unordered_map<uint64_t, Output> _entries;
};

}  // namespace Hoopy::Content
