/*
 * Pins down the order in which components wake, start, update and get destroyed, and how objects
 * behave when moved, copied or built from a prefab. Recorder components append their hooks to a
 * journal, a test changes the object tree and runs frames by hand, and the journal is then
 * compared as one string. Activation, enabling and immediate destruction act at once, while start,
 * update and deferred destruction wait for a frame, so the place of each frame call matters. Later
 * tests check clones and transforms by value instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/prefab.h"
#include "engine/core/world.h"

using namespace engine;

namespace {

/// Records every lifecycle call as "name:hook" into a shared journal.
struct Journal {
    std::vector<std::string> lines;
    // Puts one space between entries and gives an empty string for an empty journal, which is what
    // a scenario expecting no calls compares with.
    std::string joined() const {
        std::string s;
        for (auto& l : lines) s += (s.empty() ? "" : " ") + l;
        return s;
    }
};

// Writes its line before running the matching callback. A callback may destroy the object, so the
// line must already be in the journal and nothing of the recorder is touched after the callback
// returns.
class Recorder : public Component {
  public:
    Recorder(Journal& j, std::string name) : _j(&j), _name(std::move(name)) {}
    void awake() override {
        rec("awake");
        if (onAwake) onAwake(*this);
    }
    void onEnable() override { rec("enable"); }
    // Recorded as "start" in the journal, although the hook itself is called begin.
    void begin() override {
        rec("start");
        if (onStart) onStart(*this);
    }
    void update() override {
        if (logUpdates) rec("update");
        if (onUpdate) onUpdate(*this);
    }
    void onDisable() override { rec("disable"); }
    void onDestroy() override { rec("destroy"); }
    std::function<void(Recorder&)> onAwake, onStart, onUpdate;
    // Off by default, so scenarios that run several frames keep short journals; tests about
    // updates switch it on.
    bool logUpdates = false;

  private:
    void rec(const char* hook) { _j->lines.push_back(_name + ":" + hook); }
    // Not owned. The journal must outlive the recorder, because destruction still writes to it.
    Journal* _j;
    std::string _name;
};

struct Env {
    Journal j;  // outlives the world, whose shutdown still records
    World world;
    void frame() { world.frame(1.0 / 60.0); }
};
// Takes Env as a base so that tests reach the journal, world and frame directly, while Scenarios
// can also build an Env of its own for each case.
struct LifecycleTest : ::testing::Test, Env {};

TEST_F(LifecycleTest, ObjectsActivatedTogetherAllAwakeBeforeAnyStarts) {
    auto& root = GameObject::create(world, "root");
    // Switched off before any component is added; otherwise each recorder would wake inside
    // addComponent and the common activation could not be observed.
    root.setActive(false);
    auto& a = GameObject::create(world, "a", &root);
    auto& b = GameObject::create(world, "b", &a);
    root.addComponent<Recorder>(j, "root");
    a.addComponent<Recorder>(j, "a");
    b.addComponent<Recorder>(j, "b");
    EXPECT_TRUE(j.lines.empty()) << "nothing runs under an inactive root";
    root.setActive(true);
    // Parents come before children, and each component is enabled right after its own awake. No
    // start appears yet, since that waits for the next frame.
    EXPECT_EQ(j.joined(), "root:awake root:enable a:awake a:enable b:awake b:enable");
    frame();
    EXPECT_EQ(
        j.joined(),
        "root:awake root:enable a:awake a:enable b:awake b:enable root:start a:start b:start");
}

// Runs a table of short stories, each with the exact journal it must leave.
TEST_F(LifecycleTest, Scenarios) {
    struct Case {
        const char* name;
        std::function<void(Env&)> run;
        const char* expected;
    };
    const Case cases[] = {
        {"deactivated before first frame, activated later",
         [](Env& t) {
             auto& o = GameObject::create(t.world, "o");
             o.addComponent<Recorder>(t.j, "o");
             // The object woke when the recorder was added. The frame passes while it is off, so
             // its start stays pending until an active frame, and the second activation repeats
             // enable but not awake.
             o.setActive(false);
             t.frame();
             o.setActive(true);
             t.frame();
         },
         "o:awake o:enable o:disable o:enable o:start"},
        {"enabled and disabled before the first frame gets no start",
         [](Env& t) {
             auto& o = GameObject::create(t.world, "o");
             o.addComponent<Recorder>(t.j, "o");
             o.setActive(false);
             t.frame();
             t.frame();
         },
         "o:awake o:enable o:disable"},
        {"created inactive wakes only when first activated",
         [](Env& t) {
             auto& p = GameObject::create(t.world, "p");
             p.setActive(false);
             auto& o = GameObject::create(t.world, "o", &p);
             o.addComponent<Recorder>(t.j, "o");
             t.frame();
             p.setActive(true);
             t.frame();
         },
         "o:awake o:enable o:start"},
        {"child inactive itself stays asleep when parent activates",
         [](Env& t) {
             auto& p = GameObject::create(t.world, "p");
             auto& c = GameObject::create(t.world, "c", &p);
             // The child's own flag is off. Switching the parent off and on must not override
             // that, so even awake is missing from the journal.
             c.setActive(false);
             c.addComponent<Recorder>(t.j, "c");
             p.setActive(false);
             p.setActive(true);
             t.frame();
         },
         ""},
        {"deactivating the parent disables the children; reactivating re-enables",
         [](Env& t) {
             auto& p = GameObject::create(t.world, "p");
             auto& c = GameObject::create(t.world, "c", &p);
             c.addComponent<Recorder>(t.j, "c");
             t.frame();
             // Off and on again without a frame between still produces both calls, and start is
             // not repeated because it already ran.
             p.setActive(false);
             p.setActive(true);
             t.frame();
         },
         "c:awake c:enable c:start c:disable c:enable"},
        {"deferred destroy runs disable then destroy at the end of the frame",
         [](Env& t) {
             auto& o = GameObject::create(t.world, "o");
             auto& r = o.addComponent<Recorder>(t.j, "o");
             t.frame();
             // Installed after the first frame, so start is over and the next update requests the
             // destruction. The request is deferred: update finishes, then disable and destroy
             // follow in that same frame.
             r.onUpdate = [](Recorder& self) { self.gameObject().destroy(); };
             r.logUpdates = true;
             t.frame();
         },
         "o:awake o:enable o:start o:update o:disable o:destroy"},
        {"destroy inside awake: no enable, no start",
         [](Env& t) {
             auto& p = GameObject::create(t.world, "p");
             // The parent is off so that onAwake can be set in time; on an active object awake
             // would run within addComponent, before the callback could be assigned.
             p.setActive(false);
             auto& o = GameObject::create(t.world, "o", &p);
             auto& r = o.addComponent<Recorder>(t.j, "o");
             // An object gone during awake was not enabled yet, so it gets neither enable nor a
             // matching disable, just destroy.
             r.onAwake = [](Recorder& self) { self.gameObject().destroyImmediate(); };
             p.setActive(true);
             t.frame();
         },
         "o:awake o:destroy"},
        {"destroying a sibling inside start: the sibling never starts",
         [](Env& t) {
             auto& p = GameObject::create(t.world, "p");
             p.setActive(false);
             auto& a = GameObject::create(t.world, "a", &p);
             auto& b = GameObject::create(t.world, "b", &p);
             auto& ra = a.addComponent<Recorder>(t.j, "a");
             b.addComponent<Recorder>(t.j, "b");
             GameObject* bp = &b;
             // Both siblings are awake and enabled before either starts. Removing b from a's start
             // must drop b's pending start, yet b still gets disable before destroy because it had
             // been enabled.
             ra.onStart = [bp](Recorder&) { bp->destroyImmediate(); };
             p.setActive(true);
             t.frame();
         },
         "a:awake a:enable b:awake b:enable a:start b:disable b:destroy"},
        {"component added to an active object wakes at once",
         [](Env& t) {
             auto& o = GameObject::create(t.world, "o");
             o.addComponent<Recorder>(t.j, "o");
             // A marker in the journal: entries before it ran during addComponent, entries after
             // it came from the frame.
             t.j.lines.push_back("|");
             t.frame();
         },
         "o:awake o:enable | o:start"},
        {"disabling the component alone runs disable; enabling again runs enable",
         [](Env& t) {
             auto& o = GameObject::create(t.world, "o");
             auto& r = o.addComponent<Recorder>(t.j, "o");
             t.frame();
             // Takes effect without a frame, and touches the component while its object stays
             // active.
             r.setEnabled(false);
             r.setEnabled(true);
         },
         "o:awake o:enable o:start o:disable o:enable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world and journal per case, so leftovers of one story cannot appear in the next.
        // The fixture's own pair stays idle here.
        Env t;
        c.run(t);
        EXPECT_EQ(t.j.joined(), c.expected);
    }
}

TEST_F(LifecycleTest, UpdatesRunOnlyAfterStartAndWhileEnabled) {
    auto& o = GameObject::create(world, "o");
    auto& r = o.addComponent<Recorder>(j, "o");
    r.logUpdates = true;
    // The first frame gives both start and the first update, the second frame another update, and
    // the third none because the component is disabled by then.
    frame();
    frame();
    r.setEnabled(false);
    frame();
    EXPECT_EQ(j.joined(), "o:awake o:enable o:start o:update o:update o:disable");
}

TEST_F(LifecycleTest, WeakHandlesReadNullAfterDestroy) {
    auto& o = GameObject::create(world, "o");
    auto& r = o.addComponent<Recorder>(j, "o");
    Weak<GameObject> wo(&o);
    Weak<Recorder> wr(&r);
    o.destroy();
    EXPECT_TRUE(wo) << "deferred: still alive during the frame";
    // Carries out the deferred destruction; after it the handles to the object and to its
    // component must both read null.
    frame();
    EXPECT_FALSE(wo);
    EXPECT_FALSE(wr);
    auto& p = GameObject::create(world, "p");
    Weak<GameObject> wp(&p);
    p.destroyImmediate();
    EXPECT_FALSE(wp) << "immediate: null at once";
}

TEST_F(LifecycleTest, DestroyingParentDestroysChildrenAndCountsObjects) {
    auto& p = GameObject::create(world, "p");
    GameObject::create(world, "c1", &p);
    auto& c2 = GameObject::create(world, "c2", &p);
    GameObject::create(world, "g", &c2);
    // Counts the whole tree: p, its two children and the grandchild. One destroy of p followed by
    // a frame must bring this to zero.
    EXPECT_EQ(world.objectCount(), 4u);
    p.destroy();
    frame();
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(LifecycleTest, ChildOperations) {
    auto& p = GameObject::create(world, "p");
    auto& a = GameObject::create(world, "a", &p);
    auto& b = GameObject::create(world, "b", &p);
    auto& c = GameObject::create(world, "c", &b);
    EXPECT_EQ(p.find("b/c"), &c);
    EXPECT_EQ(p.find("c"), nullptr) << "find looks at direct children by name";
    // Moves a behind b, so the child order changes from a, b to b, a.
    a.setAsLastSibling();
    EXPECT_EQ(p.child(0), &b);
    EXPECT_EQ(p.child(1), &a);
    c.setParent(&a);
    EXPECT_EQ(a.childCount(), 1u);
    EXPECT_EQ(b.childCount(), 0u);
    // The check covers deeper levels too: c now sits under a, which sits under p.
    EXPECT_TRUE(c.isChildOf(p));
    // Being its own parent would put a cycle into the tree, so c has to stay under a.
    c.setParent(&c);  // refused and logged
    EXPECT_EQ(c.parent(), &a);
}

TEST_F(LifecycleTest, ReparentingUnderInactiveParentDeactivates) {
    auto& on = GameObject::create(world, "on");
    auto& off = GameObject::create(world, "off");
    off.setActive(false);
    auto& o = GameObject::create(world, "o", &on);
    o.addComponent<Recorder>(j, "o");
    frame();
    // Leaves o's own active flag on, but the new parent is off, so o is disabled by the move
    // alone. Moving back enables it again without a second start.
    o.setParent(&off);
    EXPECT_FALSE(o.activeInHierarchy());
    o.setParent(&on);
    EXPECT_TRUE(o.activeInHierarchy());
    EXPECT_EQ(j.joined(), "o:awake o:enable o:start o:disable o:enable");
}

// --- Templates and copies -------------------------------------------------------------------

class Pointing : public Cloneable<Pointing> {
  public:
    // A plain pointer to an object this component does not own; cloning has to decide whether it
    // should follow the copy.
    GameObject* target = nullptr;
    int value = 0;
    // Swaps the target for its counterpart in the copy when it belongs to the cloned tree, and
    // leaves it unchanged otherwise. The clone test below covers both cases.
    void remapReferences(const CloneMap& m) override { target = m.remap(target); }
};

TEST_F(LifecycleTest, CopyingATreeGivesAnEqualIndependentTree) {
    auto& src = GameObject::create(world, "ball");
    src.setTag("ball");
    src.transform().setLocalPosition({1, 2, 0});
    auto& pic = GameObject::create(world, "picture", &src);
    auto& ptr = src.addComponent<Pointing>();
    ptr.target = &pic;
    ptr.value = 7;
    auto& outside = GameObject::create(world, "outside");
    auto& other = pic.addComponent<Pointing>();
    other.target = &outside;

    auto& holder = GameObject::create(world, "holder");
    // Shifted by 10 so that local and world placement differ: the copy keeps local x at 1 and
    // lands at world x 11.
    holder.transform().setLocalPosition({10, 0, 0});
    GameObject& copy = src.clone(&holder);
    EXPECT_EQ(copy.name(), "ball");
    EXPECT_EQ(copy.tag(), "ball");
    EXPECT_EQ(copy.transform().localPosition(), Vec3(1, 2, 0)) << "keeps its local placement";
    EXPECT_EQ(copy.transform().position(), Vec3(11, 2, 0));
    auto* cptr = copy.getComponent<Pointing>();
    ASSERT_NE(cptr, nullptr);
    EXPECT_EQ(cptr->value, 7);
    EXPECT_EQ(cptr->target, copy.find("picture"))
        << "references inside the tree point into the copy";
    EXPECT_EQ(copy.find("picture")->getComponent<Pointing>()->target, &outside)
        << "outside references stay";
    // Changing the copy must leave the source's value at 7, which shows that the two components
    // share no state.
    cptr->value = 9;
    EXPECT_EQ(ptr.value, 7);
}

TEST_F(LifecycleTest, PrefabBuildsFreshTreesThatWakeTogether) {
    // The builder runs once per instance and captures the fixture for its journal. It creates the
    // child in the world of the root it is given, under that root.
    Prefab star{"star", [this](GameObject& root) {
                    root.addComponent<Recorder>(j, "star");
                    auto& glow = GameObject::create(root.world(), "glow", &root);
                    glow.addComponent<Recorder>(j, "glow");
                }};
    star.position = {3, 4, 0};
    auto& parent = GameObject::create(world, "session");
    GameObject& s1 = instantiate(world, star, &parent);
    GameObject& s2 = instantiate(world, star, &parent);
    EXPECT_NE(&s1, &s2);
    EXPECT_EQ(s1.transform().position(), Vec3(3, 4, 0));
    // The parent is active, so both instances have woken by the time instantiate returns, root
    // before child, with no frame needed.
    EXPECT_EQ(j.joined(),
              "star:awake star:enable glow:awake glow:enable star:awake star:enable glow:awake "
              "glow:enable");
    // The last argument false leaves the new root switched off, so the caller decides when it
    // wakes.
    GameObject& s3 = instantiate(world, star, &parent, false);
    EXPECT_FALSE(s3.activeSelf());
}

// --- Transforms -----------------------------------------------------------------------------

TEST_F(LifecycleTest, TransformsComposeAndReparentKeepingWorldOrLocal) {
    auto& p = GameObject::create(world, "p");
    p.transform().setLocalPosition({5, 0, 0});
    p.transform().setLocalScale({2, 2, 1});
    auto& c = GameObject::create(world, "c", &p);
    c.transform().setLocalPosition({1, 1, 0});
    // The parent's scale applies to the child's offset before the parent's position is added: 5 +
    // 2 * 1 = 7 and 0 + 2 * 1 = 2.
    EXPECT_EQ(c.transform().position(), Vec3(7, 2, 0));

    auto& q = GameObject::create(world, "q");
    q.transform().setLocalEulerAngles({0, 180, 0});  // mirrored: x flips
    // True keeps the world position. Under a parent turned by half a circle, staying at world x 7
    // requires a local x of -7.
    c.setParent(&q, true);
    EXPECT_NEAR(c.transform().position().x, 7, 1e-4);
    EXPECT_NEAR(c.transform().position().y, 2, 1e-4);
    EXPECT_NEAR(c.transform().localPosition().x, -7, 1e-4);

    // False keeps the local numbers and lets the world position change: 5 + 2 * (-7) = -9.
    c.setParent(&p, false);
    EXPECT_NEAR(c.transform().localPosition().x, -7, 1e-4) << "local placement kept";
    EXPECT_NEAR(c.transform().position().x, 5 - 14, 1e-4);

    // Read before the parent moves. The child's own local values stay the same, so the higher
    // number can come just from the parent's change.
    uint64_t v = c.transform().version();
    p.transform().setLocalPosition({0, 0, 0});
    EXPECT_GT(c.transform().version(), v) << "a parent's move changes the child's world version";
}

TEST_F(LifecycleTest, TurnedHalfAboutYMirrorsX) {
    auto& basket = GameObject::create(world, "basket");
    basket.transform().setLocalEulerAngles({0, 180, 0});
    auto& rim = GameObject::create(world, "rim", &basket);
    rim.transform().setLocalPosition({1.5f, 0.5f, 0});
    // Compared with a tolerance because the sine and cosine of half a turn are not exact in
    // floating point.
    EXPECT_NEAR(rim.transform().position().x, -1.5f, 1e-5);
    EXPECT_NEAR(rim.transform().position().y, 0.5f, 1e-5);
}

}  // namespace
