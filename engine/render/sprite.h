#pragma once

#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine {

/// A region of a texture with a pivot and a pixels-per-unit density.
struct Sprite {
    TexturePtr texture;
    /// Region in texture pixels, origin at the texture's top-left corner.
    Rect rect;
    /// Pivot as a fraction of the region, (0, 0) bottom-left, (0.5, 0.5) centre.
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
    /// Nine-slice borders in pixels (left, bottom, right, top); all 0 for a plain sprite.
    float borderLeft = 0, borderBottom = 0, borderRight = 0, borderTop = 0;
    std::string name;

    /// Size in world units.
    Vec2 size() const { return {rect.w / pixelsPerUnit, rect.h / pixelsPerUnit}; }
    bool sliced() const {
        return borderLeft > 0 || borderBottom > 0 || borderRight > 0 || borderTop > 0;
    }

    /// A sprite covering the whole texture.
    static std::shared_ptr<const Sprite> whole(TexturePtr tex, float pixelsPerUnit = 100.0f,
                                               Vec2 pivot = {0.5f, 0.5f}, std::string name = {});
    /// A whole-texture sprite with nine-slice borders (pixels: left, bottom, right, top).
    static std::shared_ptr<const Sprite> sliced(TexturePtr tex, float left, float bottom,
                                                float right, float top,
                                                float pixelsPerUnit = 100.0f,
                                                std::string name = {});
    /// A region of a texture (an atlas cell); `rect` in texture pixels, origin top-left.
    static std::shared_ptr<const Sprite> region(TexturePtr tex, Rect rect,
                                                float pixelsPerUnit = 100.0f,
                                                Vec2 pivot = {0.5f, 0.5f}, std::string name = {});
};

using SpritePtr = std::shared_ptr<const Sprite>;

}  // namespace engine
