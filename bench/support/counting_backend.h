#pragma once
// A render backend that takes the triangles and keeps nothing, so a benchmark's figures are the
// engine's, not a recorder's.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/render/render_backend.h"

namespace bench {

class CountingBackend : public engine::RenderBackend {
  public:
    explicit CountingBackend(engine::Vec2 size = {1080, 1920}) : _size(size) {}
    engine::Vec2 outputSize() const override { return _size; }
    void beginFrame(engine::Color) override {}
    void drawTriangles(const engine::Texture*, const engine::Vertex2D* vertices, int, const int*,
                       int indexCount) override {
        triangles += indexCount / 3;
        ++calls;
        benchmark::DoNotOptimize(vertices);
    }
    void setClip(const engine::Rect*) override {}
    void endFrame() override {}
    bool readPixels(engine::Image&) override { return false; }

    int64_t triangles = 0, calls = 0;

  private:
    engine::Vec2 _size;
};

}  // namespace bench
