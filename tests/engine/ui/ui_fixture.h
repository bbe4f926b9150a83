#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"

namespace ui_test {

constexpr double kFrame = 1.0 / 60.0;

/// A world with one canvas drawn into a recording backend. At the default 1080 x 1920 output a
/// canvas unit is one pixel, so expectations read in both.
struct UiFixture {
    engine::World world;
    engine::RecordingBackend backend;
    engine::RenderSystem& rs = world.system<engine::RenderSystem>();
    engine::InputSystem& input = world.system<engine::InputSystem>();
    engine::ui::Canvas* canvas = nullptr;

    explicit UiFixture(engine::Vec2 output = {1080, 1920}) : backend(output) {
        rs.setBackend(&backend);
        canvas = &engine::ui::createCanvas(world, "Canvas");
    }

    engine::ui::RectTransform& root() {
        return *canvas->gameObject().getComponent<engine::ui::RectTransform>();
    }

    /// A child placed with its pivot and anchors at `anchor`, `size` large.
    engine::ui::RectTransform& box(engine::ui::RectTransform& parent, std::string name,
                                   engine::Vec2 anchor, engine::Vec2 position, engine::Vec2 size) {
        return engine::ui::place(engine::ui::createChild(parent, std::move(name)), anchor, position,
                                 size);
    }

    void frame(double dt = kFrame) { world.frame(dt); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }

    // Pointer events in screen pixels (origin bottom-left), each delivered by a frame of its own.
    void down(engine::Vec2 p, int id = 0) { send(engine::PointerEvent::Type::Down, p, id); }
    void move(engine::Vec2 p, int id = 0) { send(engine::PointerEvent::Type::Move, p, id); }
    void up(engine::Vec2 p, int id = 0) { send(engine::PointerEvent::Type::Up, p, id); }
    void tap(engine::Vec2 p, int id = 0) {
        down(p, id);
        up(p, id);
    }
    void send(engine::PointerEvent::Type t, engine::Vec2 p, int id) {
        input.pushPointer({t, id, p});
        frame();
    }

    static engine::SpritePtr sprite(int w, int h, std::string name) {
        return engine::Sprite::whole(
            engine::Texture::create(engine::Image(w, h, engine::Color::white()), name), 100,
            {0.5f, 0.5f}, name);
    }

    /// Texture names of the recorded draw calls ("-" for untextured ones).
    std::vector<std::string> callTextures() const {
        std::vector<std::string> out;
        for (auto& c : backend.calls) out.push_back(c.texture ? c.texture->name() : "-");
        return out;
    }
};

struct Counter {
    int downs = 0, ups = 0, clicks = 0;
    void watch(engine::ui::Button& b) {
        b.onPointerDown.add([this] { ++downs; });
        b.onPointerUp.add([this] { ++ups; });
        b.onClick.add([this] { ++clicks; });
    }
};

}  // namespace ui_test
