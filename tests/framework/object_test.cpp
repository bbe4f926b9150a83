/*
 * Checks the Object base class, the Services registry and the helper functions on game objects
 * made directly in a world, with no application booted. Widget records its hooks into a list owned
 * by the fixture, so a test can compare their order after switching objects on and off and running
 * frames. Objects are usually kept inactive while they are set up, because activation is what sets
 * the first hook off.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/object.h"
#include "framework/core/services.h"
#include "framework/utils/help.h"

using namespace Brindle::Core;
using engine::GameObject;

namespace {

struct Screen : Object<App> {};
struct Session : Object<App> {};

/// Works for a Screen; records its hooks.
struct Widget : Object<Screen> {
    // Null until a test sets it, and hooks that fire before then go unrecorded.
    std::vector<std::string>* out = nullptr;
    bool dynamic = false;
    bool hasDynamicParent() const override { return dynamic; }
    void rec(const char* s) {
        if (out) out->push_back(s);
    }
    void preInitialize() override { rec("preInitialize"); }
    void initialize() override { rec("initialize"); }
    void onActive() override { rec("onActive"); }
    void onDeactive() override { rec("onDeactive"); }
    void Enter() override { rec("Enter"); }
};

struct ObjectTest : ::testing::Test {
    std::vector<std::string> out;  // outlives the world, whose shutdown still records
    engine::World world;
    void frame() { world.frame(1.0 / 60); }
};

TEST_F(ObjectTest, HooksFollowTheLifecycle) {
    auto& o = GameObject::create(world, "w");
    // Inactive first, so that `out` is connected before activation fires preInitialize.
    o.setActive(false);
    auto& w = o.addComponent<Widget>();
    w.out = &out;
    o.setActive(true);
    o.setActive(false);  // before its first frame: no onActive / onDeactive yet
    frame();
    // preInitialize has already run, so the next frame brings initialize, onActive and Enter.
    // After that, switching off and on reports at once, without a frame and without a second
    // Enter.
    o.setActive(true);
    frame();
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(out, (std::vector<std::string>{"preInitialize", "initialize", "onActive", "Enter",
                                             "onDeactive", "onActive"}));
    EXPECT_TRUE(w.isInitialized());
}

TEST_F(ObjectTest, ParentLookupIsCachedUnlessDynamic) {
    auto& top = GameObject::create(world, "top");
    auto& mid = GameObject::create(world, "mid", &top);
    auto& leaf = GameObject::create(world, "leaf", &mid);
    auto& w = leaf.addComponent<Widget>();
    leaf.addComponent<Screen>();  // on the object itself: never a candidate
    // A failed lookup must not be cached, or the Screen added to `top` below would not be found.
    EXPECT_EQ(w.getParent(), nullptr);
    auto& s1 = top.addComponent<Screen>();
    EXPECT_EQ(w.getParent(), &s1) << "found once an ancestor carries it";
    auto& other = GameObject::create(world, "other");
    auto& s2 = other.addComponent<Screen>();
    leaf.setParent(&other);
    EXPECT_EQ(w.getParent(), &s1) << "cached";
    w.dynamic = true;
    EXPECT_EQ(w.getParent(), &s2) << "looked up afresh";
    EXPECT_EQ(w.getParent<Screen>(), &s2) << "the generic lookup is never cached";
}

TEST_F(ObjectTest, ChildOperations) {
    auto& root = GameObject::create(world, "root");
    auto& host = root.addComponent<Screen>();
    Widget* made = host.addChild<Widget>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->gameObject().name(), "Widget");
    EXPECT_EQ(made->gameObject().parent(), &root);
    auto& grand = GameObject::create(world, "g", &made->gameObject());
    grand.addComponent<Session>();
    EXPECT_EQ(host.getChild<Session>(), nullptr) << "grandchildren are not searched";
    EXPECT_EQ(host.getChild<Widget>(), made);

    auto& tmpl = GameObject::create(world, "template");
    tmpl.transform().setLocalPosition({2, 3, 0});
    GameObject& copy = host.addChild(tmpl);
    EXPECT_EQ(copy.parent(), &root);
    EXPECT_EQ(copy.transform().localPosition(), engine::Vec3(2, 3, 0));
    EXPECT_TRUE(copy.activeSelf());

    GameObject::create(world, "c", &root);
    // The widget, the copy and "c"; the grandchild does not count.
    EXPECT_EQ(root.childCount(), 3u);
    // Without an argument the children need be gone only after the next frame; with true, below,
    // they are gone as the call returns.
    host.clearChilds();
    frame();
    EXPECT_EQ(root.childCount(), 0u);
    for (int i = 0; i < 3; ++i) GameObject::create(world, "x", &root);
    host.clearChilds(true);
    EXPECT_EQ(root.childCount(), 0u);
}

TEST_F(ObjectTest, LogIsSilentAndDoesNotFormatWithTheDebugSwitchOff) {
    auto& o = GameObject::create(world, "o");
    auto& w = o.addComponent<Widget>();
    Object<>::setDebugOverride(false);
    {
        engine::log::Capture cap;
        w.log("hidden {0}", 1);
        EXPECT_EQ(cap.text(), "");
    }
    Object<>::setDebugOverride(true);
    {
        engine::log::Capture cap;
        w.log("shown {0}", 2);
        EXPECT_EQ(cap.text(), "Widget: shown 2\n");
    }
}

struct Alpha : Service {};
struct Beta : Service {};
struct BetaPlus : Beta {
    std::string getServiceName() const override { return "BetaPlus"; }
};
// Reports the same name as Alpha from a different class, to cause a clash in the registry.
struct NamedAlpha : Service {
    std::string getServiceName() const override { return "Alpha"; }
};

TEST_F(ObjectTest, ServicesRegisterInChildOrderAndLookUpByExactClass) {
    // Needed for the "Added: Alpha" check, since messages are dropped while the switch is off.
    Object<>::setDebugOverride(true);
    engine::log::Capture cap;
    auto& reg = GameObject::create(world, "Services");
    reg.setActive(false);
    // The tag carries the service type as a value. Void stands for a child with no service, and
    // the `if constexpr` keeps addComponent<void> from being compiled.
    auto add = [&](const char* name, auto tag) {
        auto& o = GameObject::create(world, name, &reg);
        o.setActive(false);
        using T = typename decltype(tag)::type;
        if constexpr (!std::is_void_v<T>) o.addComponent<T>();
        return &o;
    };
    GameObject* a = add("alpha", std::type_identity<Alpha>{});
    GameObject* dup = add("alpha2", std::type_identity<NamedAlpha>{});
    GameObject* none = add("nothing", std::type_identity<void>{});
    GameObject* bp = add("betaplus", std::type_identity<BetaPlus>{});
    auto& services = reg.addComponent<Services>();
    // Registration happens on activation, so the children must be in place by now. Those accepted
    // are switched on; the duplicate and the empty one stay off, which leaves a count of 2.
    reg.setActive(true);

    EXPECT_TRUE(a->activeSelf());
    EXPECT_FALSE(dup->activeSelf()) << "the second of two equal names is deactivated";
    EXPECT_FALSE(none->activeSelf());
    EXPECT_TRUE(bp->activeSelf());
    EXPECT_TRUE(cap.contains("Added: Alpha"));
    EXPECT_EQ(services.count(), 2u);
    EXPECT_EQ(services.get<Alpha>(), a->getComponent<Alpha>());
    EXPECT_EQ(services.get<Beta>(), nullptr)
        << "a base class of a registered service does not match";
    EXPECT_EQ(services.get<Beta>("BetaPlus"), bp->getComponent<BetaPlus>())
        << "by name it is a Beta";
    // A registered name with a service of another type gives null.
    EXPECT_EQ(services.get<Alpha>("BetaPlus"), nullptr);
}

TEST_F(ObjectTest, HelpRandBounds) {
    world.random().seed(3);
    int trues = 0;
    for (int i = 0; i < 2000; ++i) trues += Brindle::Utils::Help::rand(20.0f) ? 1 : 0;
    // About 400 hits are expected in 2000 draws, and 320 to 480 pass. The standard deviation is
    // near 0.009, so the margin is more than four of them.
    EXPECT_NEAR(trues / 2000.0, 0.2, 0.04);
    for (int i = 0; i < 200; ++i) {
        EXPECT_FALSE(Brindle::Utils::Help::rand(0.0f));
        EXPECT_TRUE(Brindle::Utils::Help::rand(100.0f));
        float r = Brindle::Utils::Help::rand(-2.0f, 2.0f);
        EXPECT_GE(r, -2.0f);
        EXPECT_LE(r, 2.0f);
    }
}

TEST_F(ObjectTest, BoundsOfObjectsWithoutRenderers) {
    auto& o = GameObject::create(world, "o");
    o.transform().setLocalPosition({3, 4, 0});
    auto nr = Brindle::Utils::Help::getBounds(o, false);
    EXPECT_EQ(nr.center, engine::Vec3(0, 0, 0)) << "not recursive: the world origin";
    EXPECT_EQ(nr.size, engine::Vec3(0, 0, 0));
    // The same object now reports its position, where the call without recursion gave zero.
    auto r = Brindle::Utils::Help::getBounds(o, true);
    EXPECT_EQ(r.center, engine::Vec3(3, 4, 0)) << "recursive: the object's own position";
    EXPECT_EQ(r.size, engine::Vec3(0, 0, 0));
    auto& c = GameObject::create(world, "c", &o);
    c.transform().setLocalPosition({2, 0, 0});
    auto rc = Brindle::Utils::Help::getBounds(o, true);
    // The child's local (2, 0, 0) is (5, 4, 0) in the world. From x = 3 to x = 5 the size is 2 and
    // the centre is 4.
    EXPECT_EQ(rc.size, engine::Vec3(2, 0, 0)) << "a child without renderers adds its position";
    EXPECT_EQ(rc.center, engine::Vec3(4, 4, 0));
}

}  // namespace
