/*
 * Gives render tests a small world whose drawing can be inspected instead of shown. A test adds
 * sprites, calls draw(), and the render system sends its triangles to the recording backend, whose
 * calls are then read through callOrder() and extentOf(). World, camera and backend are shared by
 * everything in one fixture, so sprites stay between draws of the same test.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_renderer.h"

namespace render_test {

/// A world with a main camera at the origin and a recording backend of 450x800 pixels:
/// 50 pixels per world unit, the world origin at pixel (225, 400).
struct RenderFixture {
    // The members below take references out of the world, and members initialise in declaration
    // order, so it must stay first.
    engine::World world;
    engine::RecordingBackend backend{{450, 800}};
    engine::RenderSystem& rs = world.system<engine::RenderSystem>();
    engine::GameObject& cameraObject = engine::GameObject::create(world, "Main Camera");
    engine::Camera& camera = cameraObject.addComponent<engine::Camera>();

    RenderFixture() {
        cameraObject.setTag("MainCamera");
        rs.setBackend(&backend);
    }

    static engine::TexturePtr texture(int w, int h, std::string name = "tex",
                                      engine::Color c = engine::Color::white()) {
        return engine::Texture::create(engine::Image(w, h, c), std::move(name));
    }

    engine::SpriteRenderer& sprite(const std::string& name, engine::TexturePtr tex,
                                   engine::Vec3 pos = {}, float ppu = 100) {
        auto& go = engine::GameObject::create(world, name);
        go.transform().setLocalPosition(pos);
        auto& sr = go.addComponent<engine::SpriteRenderer>();
        // The texture's pixels divided by ppu give the size in world units: 100x50 at 100 is 1 x
        // 0.5.
        sr.sprite = engine::Sprite::whole(std::move(tex), ppu);
        return sr;
    }

    void draw() { rs.renderFrame(); }

    /// Names of the textures of the recorded calls, in order.
    std::vector<std::string> callOrder() const {
        std::vector<std::string> out;
        for (auto& c : backend.calls) out.push_back(c.texture ? c.texture->name() : "-");
        return out;
    }
};

struct Extent {
    float minX, minY, maxX, maxY;
};

inline Extent extentOf(const std::vector<engine::Vertex2D>& vs) {
    // Starts inside out so that the first vertex sets all four sides; an empty list returns it
    // unchanged, with min above max.
    Extent e{1e9f, 1e9f, -1e9f, -1e9f};
    for (auto& v : vs) {
        e.minX = std::min(e.minX, v.x);
        e.minY = std::min(e.minY, v.y);
        e.maxX = std::max(e.maxX, v.x);
        e.maxY = std::max(e.maxY, v.y);
    }
    return e;
}

}  // namespace render_test
