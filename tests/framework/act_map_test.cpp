/*
 * Tests three core helpers: Act, a list of subscribers called in order; Map, a store of typed
 * values under string keys that raises an event when written; and format, which fills numbered
 * placeholders in text. The Act tests have subscribers append to a shared list of strings, so the
 * expected list shows both who ran and in what order. Several of them change the subscriptions
 * while an invocation is running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/act.h"
#include "framework/core/map.h"
#include "framework/utils/format.h"

using namespace Brindle::Core;

namespace {

// Writes to a list it does not own, which must outlive it. got() adds the argument to the name, so
// the output shows which invocation a call belongs to.
struct Listener {
    std::vector<std::string>* out;
    std::string name;
    void hit() { out->push_back(name); }
    void got(const int& v) { out->push_back(name + std::to_string(v)); }
};

TEST(Act, SubscribersRunInOrderAddedAndRemovalTakesTheLastOccurrence) {
    std::vector<std::string> out;
    Listener a{&out, "a"}, b{&out, "b"};
    Act<> act;
    act.add(&a, &Listener::hit);
    act.add(&b, &Listener::hit);
    act.add(&a, &Listener::hit);
    act.invoke();
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "a"}));
    out.clear();
    // Taking out the last "a" leaves a, b; taking out the first would have left b, a.
    act.remove(&a, &Listener::hit);  // the most recent occurrence
    act.invoke();
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    out.clear();
    // b is subscribed with hit, so asking for got matches nothing: the object and the method both
    // have to agree.
    act.remove(&b, &Listener::got);  // not subscribed: nothing happens
    act.remove(&a, &Listener::hit);
    // By now no "a" is left, and the surplus removal changes nothing.
    act.remove(&a, &Listener::hit);
    act.invoke();
    EXPECT_EQ(out, (std::vector<std::string>{"b"}));
}

TEST(Act, InvocationWalksTheListAsItWasWhenItBegan) {
    std::vector<std::string> out;
    Act<int> act;
    Listener late{&out, "late"};
    // A lambda cannot be compared, so it is added under an owner and a number, and the same pair
    // removes it again.
    act.add(&out, 1, [&](const int& v) {
        out.push_back("self" + std::to_string(v));
        act.remove(&out, 1);             // removes itself: still runs once now
        act.add(&late, &Listener::got);  // added meanwhile: runs from the next invocation
    });
    Listener tail{&out, "tail"};
    act.add(&tail, &Listener::got);
    act.invoke(1);
    EXPECT_EQ(out, (std::vector<std::string>{"self1", "tail1"}));
    out.clear();
    // The first invocation left tail and late in the list, in that order.
    act.invoke(2);
    EXPECT_EQ(out, (std::vector<std::string>{"tail2", "late2"}));
}

TEST(Act, ChangesDuringANestedInvocationLeaveEveryRunningWalkAlone) {
    // Lists are changed in place when no invocation walks them: one that does (outer or inner)
    // must still see the list it began with.
    std::vector<std::string> out;
    Act<int> act;
    Listener a{&out, "a"}, b{&out, "b"}, c{&out, "c"};
    act.add(&a, &Listener::got);
    act.add(&out, 1, [&](const int& v) {
        out.push_back("n" + std::to_string(v));
        // The check on 1 ends the recursion, since the nested call passes 2.
        if (v == 1) act.invoke(2);  // nested: removes b and adds c while both walks run
        if (v == 2) {
            act.remove(&b, &Listener::got);
            act.add(&c, &Listener::got);
        }
    });
    act.add(&b, &Listener::got);
    act.invoke(1);
    // The inner walk began before b was removed and still reaches it, giving b2. The outer walk
    // then resumes after n1 and also finds b, giving b1. c shows up in neither.
    EXPECT_EQ(out, (std::vector<std::string>{"a1", "n1", "a2", "n2", "b2", "b1"}));
    out.clear();
    act.removeAll(&a);  // no walk running now
    act.invoke(3);
    EXPECT_EQ(out, (std::vector<std::string>{"n3", "c3"}));
}

TEST(Act, BuiltInSubscriberRunsFirstAndCannotBeRemoved) {
    std::vector<std::string> out;
    Act<> act([&] { out.push_back("builtin"); });
    Listener a{&out, "a"};
    act.add(&a, &Listener::hit);
    // Removal goes by owner, so a disappears while the function passed to the constructor stays.
    act.removeAll(&a);
    act.add(&a, &Listener::hit);
    act.invoke();
    EXPECT_EQ(out, (std::vector<std::string>{"builtin", "a"}));
}

TEST(Map, TypeRulesAndHas) {
    Map m;
    m.on("paused");
    EXPECT_TRUE(m.has("paused"));
    m.off("paused");
    // off() leaves the key reading as not set, just like a key that was never written.
    EXPECT_FALSE(m.has("paused"));
    EXPECT_FALSE(m.has("started"));
    // The second argument is the answer for a key that is missing.
    EXPECT_TRUE(m.has("started", true));

    m.put("score", 5);
    EXPECT_TRUE(m.has("score"));
    EXPECT_EQ(m.get<int>("score", -1), 5);
    // A value of another type is not converted; the caller gets the fallback.
    EXPECT_EQ(m.get<float>("score", -1), -1) << "an integer is no float";
    m.put("t", 3.0f);
    EXPECT_EQ(m.get<int>("t", -1), -1) << "a float is no integer";

    // A literal is kept as text, although a char pointer would also convert to bool.
    m.put("ball", "ball_1");
    EXPECT_EQ(m.get<std::string>("ball"), "ball_1");
    EXPECT_TRUE(m.has("ball"));
    m.put("nothing", nullptr);
    EXPECT_TRUE(m.has("nothing")) << "present with no value counts as set";
    // The key is present but holds no integer, so the fallback 7 comes back.
    EXPECT_EQ(m.get<int>("nothing", 7), 7);
}

TEST(Map, UpdateEventsOncePerWrite) {
    Map m, other;
    int updates = 0;
    m.onUpdate.add(&updates, 0, [&] { ++updates; });
    m.put("a", 1);
    m.put("b", true);
    EXPECT_EQ(updates, 2);
    // These writes raise the event of the other map, so the count for m stays at 2.
    for (int i = 0; i < 10; ++i) other.put("k" + std::to_string(i), i);
    // Ten keys arrive in one call and count as a single update.
    m.putAll(other);
    EXPECT_EQ(updates, 3);
    Map empty;
    m.putAll(empty);
    EXPECT_EQ(updates, 4) << "an empty copy still raises once";
    EXPECT_EQ(m.get<int>("k9"), 9);
}

// The virtual destructor makes the class polymorphic, so an object's actual class can be told at
// run time.
struct Item : engine::Tracked {
    virtual ~Item() = default;
};
struct Special : Item {};

TEST(Map, ObjectReferencesMatchByClassAndReadNoneOnceGone) {
    Map m;
    auto special = std::make_unique<Special>();
    // The map gets a plain pointer and does not own the object; the unique_ptr still does.
    m.put("challenge", special.get());
    EXPECT_EQ(m.get<Item*>("challenge"), special.get()) << "a derived class counts";
    EXPECT_EQ(m.get<Special*>("challenge"), special.get());
    Item plain;
    m.put("plain", &plain);
    // The stored object is an Item and no Special, so asking for the derived class gives null.
    EXPECT_EQ(m.get<Special*>("plain"), nullptr);
    // Destroys the object while its key is still in the map; reading it must then give null and
    // not a stale pointer.
    special.reset();
    EXPECT_EQ(m.get<Item*>("challenge"), nullptr);

    // A const object is stored as the object, not as the boolean true.
    const Item& constant = plain;
    m.put("const", &constant);
    EXPECT_EQ(m.get<Item*>("const"), &plain);
    EXPECT_FALSE(m.get<bool>("const", false));
}

TEST(Format, PlaceholdersAndSpecs) {
    using Brindle::format;
    struct Case {
        std::string got, want;
    };
    // The format "0." rounds to a whole number and D2 pads to two digits. A placeholder without an
    // argument, such as {5} when one is given, stays as written, and doubled braces come out as
    // single ones without using the argument.
    const Case cases[] = {
        {format("{0}X Combo", {3}), "3X Combo"},
        {format("Best {0:0.}", {57.6f}), "Best 58"},
        {format("Best {0:0.}", {0.0f}), "Best 0"},
        {format("{0}:{1}:{2}", {Brindle::FormatArg(0).toString("D2"), 9, 59}), "00:9:59"},
        {format("{0:D2}:{1:D2}", {0, 9}), "00:09"},
        {format("onAuth() success:{0}", {true}), "onAuth() success:True"},
        {format("{1}/{0}", {"a", "b"}), "b/a"},
        {format("{0} {5}", {1}), "1 {5}"},
        {format("{{0}}", {1}), "{0}"},
        {format("{0}", {0.1f}), "0.1"},
        {format("{0}", {3.0f}), "3"},
        {format("{0}", {6.4e17f}), "6.4E+17"},
        {format("+{0}", {12}), "+12"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
