/*
 * Builds sprites, each describing a rectangle of a texture with its pivot and density. sliced()
 * goes through whole(), and whole() through region(), so the fallbacks for name and density in
 * region() apply to all three.
 */
#include "engine/render/sprite.h"

namespace engine {

std::shared_ptr<const Sprite> Sprite::region(TexturePtr tex, Rect rect, float pixelsPerUnit,
                                             Vec2 pivot, std::string name) {
    auto s = std::make_shared<Sprite>();
    // Has to come before the move below, which leaves tex null.
    if (name.empty() && tex) name = tex->name();
    s->texture = std::move(tex);
    s->rect = rect;
    s->pivot = pivot;
    // A zero or negative density would give infinite sizes; fall back to the usual 100.
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100.0f;
    s->name = std::move(name);
    return s;
}

std::shared_ptr<const Sprite> Sprite::whole(TexturePtr tex, float pixelsPerUnit, Vec2 pivot,
                                            std::string name) {
    // Measured into a local first, because tex is moved away in the call that follows. Without a
    // texture the rectangle is a default one.
    const Rect rect =
        tex ? Rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()))
            : Rect();
    return region(std::move(tex), rect, pixelsPerUnit, pivot, std::move(name));
}

std::shared_ptr<const Sprite> Sprite::sliced(TexturePtr tex, float left, float bottom, float right,
                                             float top, float pixelsPerUnit, std::string name) {
    auto base = whole(std::move(tex), pixelsPerUnit, {0.5f, 0.5f}, std::move(name));
    // The base sprite is const, so the borders are set on a copy.
    auto s = std::make_shared<Sprite>(*base);
    // Negative and NaN borders become 0.
    s->borderLeft = left > 0 ? left : 0;
    s->borderBottom = bottom > 0 ? bottom : 0;
    s->borderRight = right > 0 ? right : 0;
    s->borderTop = top > 0 ? top : 0;
    return s;
}

}  // namespace engine
