/*
 * Keeps the triangles of the current frame in memory instead of drawing them. Clip and blend mode
 * are held as state and copied into each Call, so a later change does not alter earlier calls.
 */
#include "engine/render/render_backend.h"

namespace engine {

void RecordingBackend::beginFrame(Color clear) {
    clearColor = clear;
    calls.clear();
    // _clip keeps its old rectangle here, so a call's clip means something only when its clipped
    // flag is set.
    _clipped = false;
    _blend = BlendMode::Alpha;
}

void RecordingBackend::drawTriangles(const Texture* texture, const Vertex2D* vertices,
                                     int vertexCount, const int* indices, int indexCount) {
    Call c;
    c.texture = texture;
    c.clipped = _clipped;
    c.clip = _clip;
    c.blend = _blend;
    if (indices) {
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] >= 0 && indices[i] < vertexCount)
                c.vertices.push_back(vertices[indices[i]]);
    } else {
        // The vertices are copied because callers such as DrawContext clear their buffers straight
        // after the call.
        c.vertices.assign(vertices, vertices + vertexCount);
    }
    calls.push_back(std::move(c));
}

void RecordingBackend::setClip(const Rect* pixels) {
    _clipped = pixels != nullptr;
    _clip = pixels ? *pixels : Rect();
}

int RecordingBackend::triangleCount() const {
    int n = 0;
    for (auto& c : calls) n += static_cast<int>(c.vertices.size()) / 3;
    return n;
}

}  // namespace engine
