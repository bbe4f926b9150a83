/*
 * Draws the world and its overlays once per frame. Renderers and overlays register here;
 * renderFrame sorts copies of both lists and draws lower layers, overlays, then upper layers
 * between beginFrame and endFrame. Renderers emit triangles into a DrawContext, which batches them
 * and passes them to the backend, while overlays call the backend directly. Clip and blend mode
 * live in the backend, so pending triangles must be flushed before either changes.
 */
#include "engine/render/render_system.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace engine {

// ---------------------------------------------------------------------------------------------
// DrawContext

DrawContext::DrawContext(RenderBackend& backend, const Mat4& worldToPixels)
    : _backend(backend),
      _worldToPixels(worldToPixels),
      _own(std::make_unique<DrawBuffers>()),
      _buf(*_own) {}

// The buffers are emptied on entry, so two live contexts must not share them: the second would
// discard the first one's pending triangles. renderFrame uses its contexts one after the other.
DrawContext::DrawContext(RenderBackend& backend, const Mat4& worldToPixels, DrawBuffers& buffers)
    : _backend(backend), _worldToPixels(worldToPixels), _buf(buffers) {
    _buf.vertices.clear();
    _buf.indices.clear();
}

DrawContext::~DrawContext() {
    flush();
}

// Must run before a shape's base index is taken, since a flush here empties the buffers and
// restarts vertex numbering at 0.
void DrawContext::use(const Texture* texture) {
    // Index values are plain ints relative to the batch; keep batches well inside that range.
    constexpr size_t kMaxBatchVertices = 1 << 16;
    // The size is checked before a shape is added, so a batch may pass the limit by that one shape
    // but is never split inside it.
    if (texture != _texture || _buf.vertices.size() > kMaxBatchVertices) {
        // _texture still describes the pending triangles, so they have to go out before it is
        // replaced.
        flush();
        _texture = texture;
    }
}

void DrawContext::flush() {
    if (!_buf.indices.empty()) {
        _backend.drawTriangles(_texture, _buf.vertices.data(),
                               static_cast<int>(_buf.vertices.size()), _buf.indices.data(),
                               static_cast<int>(_buf.indices.size()));
        ++_drawCalls;
    }
    // Cleared even when there were no indices, so that vertices no triangle uses do not carry over
    // into the next batch.
    _buf.vertices.clear();
    _buf.indices.clear();
}

void DrawContext::setClip(const Rect* pixels) {
    // Triangles queued so far belong to the old clip; sent later, they would be cut by the new
    // one.
    flush();
    _backend.setClip(pixels);
}

void DrawContext::setBlendMode(BlendMode mode) {
    // _blend starts as Alpha without telling the backend, so a context must be created while the
    // backend is in Alpha mode. Returning early on an unchanged mode keeps the batch whole.
    if (mode == _blend) return;
    flush();
    _blend = mode;
    _backend.setBlendMode(mode);
}

void DrawContext::drawSprite(const Sprite& sprite, const Mat4& world, Color color) {
    drawSprite(sprite, world, color, SpriteMeshOptions{});
}

void DrawContext::drawSprite(const Sprite& sprite, const Mat4& world, Color color,
                             const SpriteMeshOptions& options) {
    if (color.a <= 0) return;
    const Texture* tex = sprite.texture.get();
    // A null texture is allowed and means plain vertex colours; only a texture that exists but is
    // empty skips the sprite.
    if (tex && tex->empty()) return;
    use(tex);
    appendSpriteMesh(_buf.vertices, _buf.indices, sprite, _worldToPixels * world, color, options);
}

void DrawContext::drawQuad(const Texture* texture, const Vec3 corners[4], const Vec2 uvs[4],
                           Color color) {
    if (color.a <= 0 || (texture && texture->empty())) return;
    use(texture);
    const int base = static_cast<int>(_buf.vertices.size());
    for (int i = 0; i < 4; ++i) {
        const Vec3 p = _worldToPixels.transformPoint(corners[i]);
        _buf.vertices.push_back({p.x, p.y, color, uvs[i].x, uvs[i].y});
    }
    // Splits the quad along the diagonal from corner 0 to corner 2. With 4 vertices already in the
    // batch, the indices are 4, 5, 6 and 4, 6, 7.
    _buf.indices.insert(_buf.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void DrawContext::drawPixelTriangles(const Texture* texture, const Vertex2D* vertices,
                                     int vertexCount, const int* indices, int indexCount) {
    if (!vertices || vertexCount <= 0 || (texture && texture->empty())) return;
    use(texture);
    const int base = static_cast<int>(_buf.vertices.size());
    _buf.vertices.insert(_buf.vertices.end(), vertices, vertices + vertexCount);
    // Indices count from the caller's first vertex, so they are moved by base: index 2 with base
    // 10 becomes 12.
    if (indices && indexCount > 0) {
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] >= 0 && indices[i] < vertexCount)
                _buf.indices.push_back(base + indices[i]);
    } else {
        // Without indices, each three vertices in a row form a triangle. Leftovers are ignored: 7
        // vertices give 2 triangles.
        for (int i = 0; i + 2 < vertexCount; i += 3)
            _buf.indices.insert(_buf.indices.end(), {base + i, base + i + 1, base + i + 2});
    }
}

// ---------------------------------------------------------------------------------------------
// RenderSystem

RenderSystem::RenderSystem(World& world) : _world(world) {}

RenderSystem::~RenderSystem() {
    // A renderer that outlives the system must not stay marked, or add() on another system would
    // return at once.
    for (Renderer* r : _renderers) r->_registered = false;
}

void RenderSystem::setBackend(RenderBackend* backend) {
    _backend = backend;
    if (_backend) _world.setScreenSize(_backend->outputSize());
}

void RenderSystem::add(Renderer& r) {
    if (r._registered) return;
    r._registered = true;
    // A fresh number on each add puts a re-enabled renderer last among those of equal layer and
    // order.
    r._registration = _nextRegistration++;
    _renderers.push_back(&r);
}

void RenderSystem::remove(Renderer& r) {
    if (!r._registered) return;
    r._registered = false;
    std::erase(_renderers, &r);
}

void RenderSystem::addOverlay(OverlayDrawer& o) {
    // Adding an overlay twice keeps its first number, and so its place among ties.
    for (auto& e : _overlays)
        if (e.first == &o) return;
    _overlays.emplace_back(&o, _nextRegistration++);
}

void RenderSystem::removeOverlay(OverlayDrawer& o) {
    std::erase_if(_overlays, [&](auto& e) { return e.first == &o; });
}

void RenderSystem::addCamera(Camera& c) {
    if (std::find(_cameras.begin(), _cameras.end(), &c) == _cameras.end()) _cameras.push_back(&c);
}

void RenderSystem::removeCamera(Camera& c) {
    std::erase(_cameras, &c);
}

Camera* RenderSystem::mainCamera() const {
    Camera* first = nullptr;
    for (Camera* c : _cameras) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject().compareTag("MainCamera")) return c;
        // Remembers the first enabled camera as a fallback but keeps looking, because a tagged one
        // may come later.
        if (!first) first = c;
    }
    return first;
}

void RenderSystem::stage(Stage s) {
    // `enabled` is tested only here, so a direct renderFrame() call draws even when it is false.
    if (s == Stage::Render && enabled && _backend) renderFrame();
}

void RenderSystem::renderFrame() {
    if (!_backend) return;
    const Vec2 out = _backend->outputSize();
    if (!(_world.screenSize() == out)) _world.setScreenSize(out);
    Camera* cam = mainCamera();
    _backend->beginFrame(cam ? cam->backgroundColor : Color::black());

    _sorted.assign(_renderers.begin(), _renderers.end());
    std::sort(_sorted.begin(), _sorted.end(), [](const Renderer* a, const Renderer* b) {
        if (a->sortingLayer != b->sortingLayer) return a->sortingLayer < b->sortingLayer;
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        // Registration numbers are unique, so no two renderers compare equal and the unstable
        // std::sort gives the same order each frame.
        return a->_registration < b->_registration;
    });
    _overlaysSorted.assign(_overlays.begin(), _overlays.end());
    std::sort(_overlaysSorted.begin(), _overlaysSorted.end(), [](const auto& a, const auto& b) {
        const int oa = a.first->overlayOrder(), ob = b.first->overlayOrder();
        return oa != ob ? oa < ob : a.second < b.second;
    });

    // Shared by both passes: the first stops at the first renderer of layer 1 or above and the
    // second resumes there. With layers 0, 0, 1 the first draws two and the second one. This
    // relies on the layer being the first sort key.
    size_t i = 0;
    _lastDrawCalls = 0;
    const Mat4 toPixels = cam ? cam->worldToPixels() : Mat4();
    // Renderers may disable one another while drawing; `_sorted` is this frame's snapshot, so
    // check that each is still registered.
    auto drawUntil = [&](bool below) {
        DrawContext ctx(*_backend, toPixels, _buffers);
        for (; i < _sorted.size(); ++i) {
            Renderer* r = _sorted[i];
            if (below && r->sortingLayer >= 1) break;
            if (cam && r->_registered) {
                r->draw(ctx);
                ctx.setBlendMode(BlendMode::Alpha);
            }
        }
        // The destructor would flush too, but only after drawCalls() had been read, leaving the
        // last batch uncounted.
        ctx.flush();
        _lastDrawCalls += ctx.drawCalls();
    };
    drawUntil(true);
    for (auto& [o, reg] : _overlaysSorted) {
        // An overlay removed by an earlier one this frame is skipped.
        bool present = false;
        // Compares addresses only, so an overlay that has been removed is not accessed.
        for (auto& e : _overlays) present = present || e.first == o;
        if (present) o->drawOverlay(*_backend, out);
    }
    // Overlays may leave a clip or blend mode set on the backend, and the next context assumes
    // Alpha.
    _backend->setClip(nullptr);
    _backend->setBlendMode(BlendMode::Alpha);
    drawUntil(false);

    _backend->endFrame();
    ++_framesDrawn;
}

// ---------------------------------------------------------------------------------------------
// Renderer

void Renderer::onEnable() {
    world().system<RenderSystem>().add(*this);
}

void Renderer::onDisable() {
    // There may be no render system to leave, hence the lookup that can return null.
    if (auto* rs = world().findSystem<RenderSystem>()) rs->remove(*this);
}

}  // namespace engine
