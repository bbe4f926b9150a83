#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace engine {

class Texture;

/// A texture as the software rasterizer reads it: premultiplied RGBA8 texels (bytes R, G, B, A in
/// memory, rows top to bottom), halved `xLevel` times across and `yLevel` times down.
struct SoftTextureLevel {
    int xLevel = 0, yLevel = 0;
    int width = 0, height = 0;
    bool opaque = false;   // every texel has alpha 255: nothing under it shows through
    uint32_t version = 0;  // of the texture it was made from
    std::vector<uint32_t> texels;
};

/// Premultiplied copies of textures keyed by id, refreshed when a texture's version changes and
/// dropped when the texture goes away. Halved copies (box-filtered, per axis so that a sprite
/// stretched one way and squeezed the other keeps its detail) are made the first time a draw
/// needs them.
class SoftTextureCache {
  public:
    struct Entry {
        uint32_t version = 0;
        int width = 0, height = 0;
        // Level (0, 0) first; stable addresses, so that callers may hold one while asking for
        // another.
        std::vector<std::unique_ptr<SoftTextureLevel>> levels;
    };

    SoftTextureCache();
    ~SoftTextureCache();
    SoftTextureCache(const SoftTextureCache&) = delete;
    SoftTextureCache& operator=(const SoftTextureCache&) = delete;

    /// The current copy of `texture`; null when it has no pixels.
    Entry* find(const Texture& texture);
    /// The copy halved `xLevel` times across and `yLevel` times down (clamped to the levels there
    /// are: halving stops at one texel).
    const SoftTextureLevel& level(Entry& entry, int xLevel, int yLevel);
    /// How many halvings a side of `size` texels allows.
    static int maxLevel(int size);

    /// Forgets the textures that went away since the last call.
    void dropReleased();
    size_t size() const { return _entries.size(); }
    /// Textures that went away and still have a copy here, waiting for `dropReleased`.
    size_t pendingReleases() const;
    /// Full copies made so far (first uses and new versions).
    uint64_t copies() const { return _copies; }

  private:
    SoftTextureLevel& make(Entry& entry, int xLevel, int yLevel);
    /// The level halved from, made first if missing and brought up to date.
    const SoftTextureLevel& source(Entry& entry, int xLevel, int yLevel);

    std::unordered_map<uint64_t, Entry> _entries;
    uint64_t _copies = 0;

    // Textures may go away on any thread; their ids wait here for the drawing thread. Only ids
    // with a copy here are queued: a cache that draws rarely or never (runs without drawing)
    // would otherwise collect the id of every texture the game ever drops.
    int _releaseHandle = 0;
    mutable std::mutex _releasedMutex;
    std::unordered_set<uint64_t> _held;
    std::vector<uint64_t> _released;
};

}  // namespace engine
