#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/render/image.h"

namespace engine {

/// Pixels that backends can draw. Backends upload lazily and re-upload when `version` changes.
class Texture {
  public:
    Texture(Image image, std::string name);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    static std::shared_ptr<Texture> create(Image image, std::string name) {
        return std::make_shared<Texture>(std::move(image), std::move(name));
    }

    int width() const { return _image.width(); }
    int height() const { return _image.height(); }
    bool empty() const { return _image.empty(); }
    const Image& image() const { return _image; }
    const std::string& name() const { return _name; }
    /// Unique for the process; backends key their uploaded copies by it.
    uint64_t id() const { return _id; }
    uint32_t version() const { return _version; }
    /// Replaces the pixels (a video frame, a downloaded picture).
    void update(Image image);
    /// Like `update`, handing back the old pixels so that their storage can be used again.
    Image exchange(Image image);

    bool linearFilter = true;
    /// Backends may keep a copy resampled at the size it is drawn at. Not for glyph atlases:
    /// their many small pieces are drawn scaled only while a text grows or shrinks.
    bool prescalable = true;

    /// Called with the id of every texture that goes away (from whichever thread drops the last
    /// reference), so that backends can free their uploaded copies. Listeners must not add or
    /// remove listeners from inside the call.
    using ReleaseListener = std::function<void(uint64_t id)>;
    static int addReleaseListener(ReleaseListener fn);
    static void removeReleaseListener(int handle);

  private:
    Image _image;
    std::string _name;
    uint64_t _id;
    uint32_t _version = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
