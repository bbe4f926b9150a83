/*
 * Turns a "ball" catalogue item into a Ball: its price, colours and the descriptors from which its
 * art is generated. registerBallType hands Ball::read to the loader, which then runs it for items
 * of that type. Values outside the accepted names or ranges are reported through the reader's
 * fail, under the key they came from.
 */
#include "game/progression/ball.h"

#include "framework/virtuals/catalogue.h"

namespace Hoopy::Virtuals {
namespace {

using Brindle::Virtuals::ItemReader;

const char* kPatterns[] = {"basketball", "stripes", "dots",      "stars",  "beach", "soccer",
                           "tennis",     "planet",  "eightball", "smiley", "rings", "checker",
                           "swirl",      "gem",     "volley",    "flame"};

// Every key falls back to the value in base, so an item lists only what differs. A fire look that
// gives just "primary" keeps the pattern, gloss and count of the ball's normal look.
BallLook readLook(const ItemReader& r, const BallLook& base) {
    BallLook l = base;
    l.pattern = r.string("pattern", base.pattern);
    bool known = false;
    for (const char* p : kPatterns) known = known || l.pattern == p;
    if (!known) r.fail("pattern", "names an unknown pattern \"" + l.pattern + "\"");
    l.primary = r.color("primary", base.primary);
    l.secondary = r.color("secondary", base.secondary);
    l.accent = r.color("accent", base.accent);
    l.outline = r.color("outline", base.outline);
    l.gloss = r.number("gloss", base.gloss);
    if (l.gloss < 0 || l.gloss > 1) r.fail("gloss", "must lie between 0 and 1");
    l.count = r.integer("count", base.count);
    if (l.count < 1 || l.count > 32) r.fail("count", "must lie between 1 and 32");
    return l;
}

EffectLook readEffect(const ItemReader& r) {
    EffectLook e;
    e.style = r.string("style");
    e.start = r.color("start", e.start);
    e.end = r.color("end", e.end);
    e.size = r.number("size", 1.0f);
    // Written as a negated range so that NaN, for which both comparisons are false, is reported
    // too.
    if (!(e.size > 0 && e.size <= 10)) r.fail("size", "must lie between 0 and 10");
    return e;
}

}  // namespace

const char* costName(Ball::Cost c) {
    switch (c) {
        case Ball::Cost::Mission:
            return "Mission";
        case Ball::Cost::Stars:
            return "Stars";
        case Ball::Cost::DailyChallenge:
            return "DailyChallenge";
    }
    // Reached only by a value cast from outside the enumerators.
    return "Mission";
}

std::unique_ptr<Brindle::Virtuals::Virtual> Ball::read(const ItemReader& r) {
    auto b = std::make_unique<Ball>();
    const std::string cost = r.string("cost");
    if (cost == "Mission")
        b->_cost = Cost::Mission;
    else if (cost == "Stars")
        b->_cost = Cost::Stars;
    else if (cost == "DailyChallenge")
        b->_cost = Cost::DailyChallenge;
    else
        r.fail("cost", "must be Mission, Stars or DailyChallenge, not \"" + cost + "\"");
    b->_starsCost = r.integer("starsCost", 0);
    if (b->_starsCost < 0) r.fail("starsCost", "must not be negative");
    // A missing starsCost reads as 0, which passes the check above and is fine for the other
    // costs; with "Stars" it is reported here.
    if (b->_cost == Cost::Stars && b->_starsCost <= 0)
        r.fail("starsCost", "must be positive for a ball sold for stars");
    b->_baseColor = r.color("baseColor");
    b->_fireColor = r.color("fireColor");
    b->_storeOrder = r.integer("storeOrder", 0);
    b->look = readLook(r.object("look"), BallLook{});
    // The normal look has to be read before this, since it is the base here. Without the key
    // fireLook stays empty.
    if (r.has("fireLook")) b->fireLook = readLook(r.object("fireLook"), b->look);
    if (r.has("fireBackground")) {
        ItemReader fb = r.object("fireBackground");
        b->fireBackgroundLook.style = fb.string("style", std::string("flames"));
        if (b->fireBackgroundLook.style != "flames" && b->fireBackgroundLook.style != "rays" &&
            b->fireBackgroundLook.style != "burst")
            fb.fail("style", "must be flames, rays or burst");
        b->fireBackgroundLook.inner = fb.color("inner", b->fireBackgroundLook.inner);
        b->fireBackgroundLook.outer = fb.color("outer", b->fireBackgroundLook.outer);
    }
    // Each effect is optional on its own: one that is absent leaves its descriptor empty, which
    // differs from an effect with default colours.
    if (r.has("effects")) {
        ItemReader fx = r.object("effects");
        if (fx.has("trail")) b->trailLook = readEffect(fx.object("trail"));
        if (fx.has("smoke")) b->smokeLook = readEffect(fx.object("smoke"));
        if (fx.has("fire")) b->fireEffectLook = readEffect(fx.object("fire"));
    }
    return b;
}

void registerBallType() {
    Brindle::Virtuals::registerVirtualType("ball", &Ball::read);
}

}  // namespace Hoopy::Virtuals
