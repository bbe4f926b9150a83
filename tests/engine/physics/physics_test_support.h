#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/physics_system.h"

namespace physics_test {

using namespace engine;

/// Every physics callback as "receiver:event:other", in delivery order.
struct Journal {
    std::vector<std::string> lines;
    int count(std::string_view line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    /// Lines that start with `prefix`, joined by spaces (stays collapsed to one per run).
    std::string of(std::string_view prefix, bool collapseStays = true) const {
        std::string out, last;
        for (const auto& l : lines) {
            if (l.rfind(prefix, 0) != 0) continue;
            if (collapseStays && l == last && l.find(":stay:") != std::string::npos) continue;
            out += (out.empty() ? "" : " ") + l;
            last = l;
        }
        return out;
    }
};

class Recorder : public Component {
  public:
    Recorder(Journal& j, std::string name) : _j(&j), _name(std::move(name)) {}
    void onCollisionEnter2D(const Collision2D& c) override {
        rec("enter", c.gameObject->name());
        if (onEnter) onEnter(c);
    }
    void onCollisionExit2D(const Collision2D& c) override {
        rec("exit", c.gameObject->name());
        if (onExit) onExit(c);
    }
    void onTriggerEnter2D(Collider2D& o) override {
        rec("tenter", o.gameObject().name());
        if (onTriggerEnter) onTriggerEnter(o);
    }
    void onTriggerStay2D(Collider2D& o) override { rec("stay", o.gameObject().name()); }
    void onTriggerExit2D(Collider2D& o) override { rec("texit", o.gameObject().name()); }

    std::function<void(const Collision2D&)> onEnter, onExit;
    std::function<void(Collider2D&)> onTriggerEnter;

  private:
    void rec(const char* what, const std::string& other) {
        _j->lines.push_back(_name + ":" + what + ":" + other);
    }
    Journal* _j;
    std::string _name;
};

/// A world with helpers to build bodies; layers are reset around every test.
struct PhysicsTest : ::testing::Test {
    Journal journal;  // outlives the world, whose teardown may still deliver exits
    World world;
    PhysicsSystem& physics = world.system<PhysicsSystem>();

    PhysicsTest() { Physics2D::resetLayers(); }
    ~PhysicsTest() override { Physics2D::resetLayers(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) world.frame(1.0 / 60.0);
    }
    /// Runs frames until `done` holds (at most `limit`); returns whether it did.
    bool runUntil(const std::function<bool()>& done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            world.frame(1.0 / 60.0);
        }
        return done();
    }

    GameObject& ball(Vec2 at, float radius = 0.5f, std::string name = "ball",
                     GameObject* parent = nullptr) {
        auto& o = GameObject::create(world, std::move(name), parent);
        o.transform().setPosition({at.x, at.y, 0});
        o.addComponent<Rigidbody2D>();
        o.addComponent<CircleCollider2D>(radius);
        return o;
    }
    /// A collider with no rigid body: a static body of its own.
    GameObject& box(Vec2 at, Vec2 size, std::string name = "box", bool trigger = false,
                    GameObject* parent = nullptr) {
        auto& o = GameObject::create(world, std::move(name), parent);
        o.transform().setPosition({at.x, at.y, 0});
        o.addComponent<BoxCollider2D>(size).setIsTrigger(trigger);
        return o;
    }
    Recorder& record(GameObject& o, std::string name = "") {
        return o.addComponent<Recorder>(journal, name.empty() ? o.name() : std::move(name));
    }
    static Rigidbody2D& rb(GameObject& o) { return *o.getComponent<Rigidbody2D>(); }
};

}  // namespace physics_test
