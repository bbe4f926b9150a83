/*
 * Turns catalogue entries into challenge items, and each item into the configuration map a session
 * starts from. registerChallengeTypes hands the loader one reader per type name; a reader fills
 * the plain fields and keeps other items and templates only as ids and names. resolve later swaps
 * these for pointers and built prefabs, so a template has to be registered before an item naming
 * it is resolved. For the nine kinds, getSessionConfig combines the row in the kinds table with
 * the fields read, and leaves out a key wherever the session's own setting should stand.
 */
#include "game/challenges/challenge.h"

#include <map>

#include "framework/virtuals/catalogue.h"
#include "game/play/hoopy_config.h"

namespace Hoopy::Virtuals {
namespace {

using Brindle::Core::MapRef;
using Brindle::Virtuals::ItemReader;

// The type of the default picks between this overload and the float one. The default passes
// through the same check, so a kind whose own default is below 1 would fail on an entry that
// leaves the field out.
int positive(const ItemReader& r, const char* field, int def) {
    const int v = r.integer(field, def);
    if (v < 1) r.fail(field, "must be at least 1");
    return v;
}

float positive(const ItemReader& r, const char* field, float def) {
    const float v = r.number(field, def);
    // Written as a negated comparison so that NaN is refused too; "v <= 0" would let it through.
    if (!(v > 0)) r.fail(field, "must be above 0");
    return v;
}

/// Plain values of a "sessionConfig" object, each kept with the type the file gives it.
void readSessionConfig(const ItemReader& r, Brindle::Core::Map& out) {
    if (!r.has("sessionConfig")) return;
    const ItemReader cfg = r.object("sessionConfig");
    for (const std::string& key : cfg.keys()) {
        // A key that is listed but that has() denies is kept as a null entry, so the map still
        // shows that the file named it.
        if (!cfg.has(key)) {
            out.put(key, nullptr);
            continue;
        }
        // The session's own keys are read as the session reads them: a whole number given
        // for a float key must still reach it as a float.
        if (key == HoopyConfig::SessionUITimerDuration || key == HoopyConfig::BasketMinX) {
            out.put(key, cfg.number(key));
            continue;
        }
        // These keys skip the trial of types below: a number or string given for a switch is an
        // error of the entry, not a value of another type.
        if (key == HoopyConfig::SessionUIEnabled || key == HoopyConfig::SessionUITimerEnabled ||
            key == HoopyConfig::RefreshTimerOnScore || key == HoopyConfig::NoBall ||
            key == HoopyConfig::InverseBallDirection) {
            out.put(key, cfg.boolean(key));
            continue;
        }
        if (key == HoopyConfig::BallVirtual) {
            out.put(key, cfg.string(key));
            continue;
        }
        // Try the types from the strictest; each reader throws on a mismatch.
        try {
            out.put(key, cfg.boolean(key));
            continue;
        } catch (const Brindle::Virtuals::CatalogueError&) {
        }
        // Integer comes before number so that 3 stays an int; 2.5 is refused here and taken as a
        // float by the next reader.
        try {
            out.put(key, cfg.integer(key));
            continue;
        } catch (const Brindle::Virtuals::CatalogueError&) {
        }
        try {
            out.put(key, cfg.number(key));
            continue;
        } catch (const Brindle::Virtuals::CatalogueError&) {
        }
        try {
            out.put(key, cfg.string(key));
            continue;
        } catch (const Brindle::Virtuals::CatalogueError&) {
        }
        cfg.fail(key, "must be true, false, a number or a string");
    }
}

// The common fields are read before the kind's own. The lambda copies the plain function pointer,
// so nothing in it depends on this call's locals once registration has returned.
template <class T>
void registerKind(const char* type, void (*readFields)(const ItemReader&, T&)) {
    Brindle::Virtuals::registerVirtualType(type, [readFields](const ItemReader& r) {
        auto c = std::make_unique<T>();
        c->readCommon(r);
        readFields(r, *c);
        return std::unique_ptr<Brindle::Virtuals::Virtual>(std::move(c));
    });
}

/// A kind of the table, read by its row.
template <class T>
void registerKind() {
    // Naming T outright lets the captureless lambda convert to the function pointer. readKind is
    // virtual, so a kind with extra fields gets its override called.
    registerKind<T>(T::Kind.type, [](const ItemReader& r, T& c) { c.readKind(r); });
}

}  // namespace

// An entry may leave out all four fields: it is then easy, gives no stars and names no templates.
void Challenge::readCommon(const ItemReader& r) {
    _difficulty = r.integer("difficulty", 0);
    if (_difficulty < 0 || _difficulty > 2)
        r.fail("difficulty", "must be 0 (easy), 1 (medium) or 2 (hard)");
    _rewardStars = r.integer("rewardStars", 0);
    if (_rewardStars < 0) r.fail("rewardStars", "must not be negative");
    behaviourTemplateName = r.string("behaviour", std::string());
    screenTemplateName = r.string("screen", std::string());
}

namespace {

// A static inside the function is built at the first call, so templates can be registered even
// during the static initialisation of another source file.
std::map<std::string, std::function<engine::Prefab()>>& templates() {
    static std::map<std::string, std::function<engine::Prefab()>> t;
    return t;
}

}  // namespace

void registerChallengeTemplate(const std::string& name, std::function<engine::Prefab()> make) {
    // A name registered twice keeps the later builder; items resolved before that keep the prefab
    // they already built.
    templates()[name] = std::move(make);
}

bool challengeTemplateRegistered(const std::string& name) {
    return templates().count(name) > 0;
}

void Challenge::resolve(const Brindle::Virtuals::ResolveContext& ctx) {
    auto build = [&](const std::string& name, const char* field,
                     std::optional<engine::Prefab>& out) {
        // Clearing first means that resolving again with an emptied name leaves no template from
        // the earlier pass.
        out.reset();
        if (name.empty()) return;
        auto it = templates().find(name);
        if (it == templates().end())
            ctx.fail(*this, field, "names the template '" + name + "', which does not exist");
        // Reached only with a valid iterator, which relies on ctx.fail not returning. The builder
        // runs for each item, so two items with one name each get the result of their own call.
        out = it->second();
    };
    build(behaviourTemplateName, "behaviour", _behaviourTemplate);
    build(screenTemplateName, "screen", _screenTemplate);
}

// The shared map itself goes out here, not a copy: what a caller puts into it is still there at
// the next call.
MapRef Challenge::getSessionConfig() const {
    return _sessionConfig;
}

MapRef Challenge::newConfig() const {
    MapRef m = Brindle::Core::newMap();
    // The map holds the item as a weak reference; the pool owns it for the whole run.
    m->put(HoopyConfig::Challenge, this);
    return m;
}

void ChallengesList::resolve(const Brindle::Virtuals::ResolveContext& ctx) {
    // Emptied first so that a second resolve does not double the list. The order of the ids is
    // kept, and an id listed twice gives two entries.
    _challenges.clear();
    for (const std::string& id : challengeIds)
        _challenges.push_back(ctx.require<Challenge>(*this, "challenges", id));
}

namespace {
using Basket = ChallengeKind::Basket;
using Counter = ChallengeKind::Counter;
}  // namespace

// The nine kinds, one row each.
// clang-format off
// Columns: type, goal field, countdown field, timer shown, basket, behind, no ball, counter, text
// at start.
const ChallengeKind BrokenBasketChallenge::Kind{"broken_basket_challenge",   "targetScore",        "targetTime",    -1, Basket::FromCatalogue, false, false, Counter::Baskets,        false};
const ChallengeKind FromBehindChallenge::Kind{"from_behind_challenge",       "targetScore",        "targetTime",     1, Basket::AsSession,     true,  false, Counter::Baskets,        false};
// With no session ball, the goal counts HangingBaskets, the counter the hanging-ball rule keeps
// itself.
const ChallengeKind HangingBallChallenge::Kind{"hanging_ball_challenge",     "targetScore",        nullptr,          0, Basket::AsSession,     false, true,  Counter::HangingBaskets, true};
// The timer is switched on without a time field, so neither its duration nor its restart on a
// score is written and the session's own values apply.
const ChallengeKind HidingBasketChallenge::Kind{"hiding_basket_challenge",   "targetScore",        nullptr,          1, Basket::AsSession,     false, false, Counter::Baskets,        false};
const ChallengeKind MovingBasketsChallenge::Kind{"moving_baskets_challenge", "targetBaskets",      "timerDuration",  1, Basket::AsSession,     false, false, Counter::Baskets,        true};
const ChallengeKind PerfectShotsChallenge::Kind{"perfect_shots_challenge",   "targetPerfectShots", nullptr,          0, Basket::AsSession,     false, false, Counter::PerfectStreak,  true};
const ChallengeKind SpikesChallenge::Kind{"spikes_challenge",                "targetScore",        nullptr,          0, Basket::AtSpikes,      false, false, Counter::Baskets,        false};
// With -1 the session decides whether the countdown is shown, yet the duration from targetTime is
// still written.
const ChallengeKind TimedPerfectsChallenge::Kind{"timed_perfects_challenge", "targetPerfects",     "targetTime",    -1, Basket::AsSession,     false, false, Counter::PerfectBaskets, false};
const ChallengeKind TimedScoreChallenge::Kind{"timed_score_challenge",       "targetScore",        "targetTime",    -1, Basket::AsSession,     false, false, Counter::Baskets,        false};
// clang-format on

void KindChallenge::readKind(const ItemReader& r) {
    // The kind's own defaults stand where the entry leaves a field out.
    *_goal = positive(r, _kind.targetField, *_goal);
    // Needs both the place the kind handed over and the column that names the field; with either
    // missing the kind has no countdown to read.
    if (_time && _kind.timeField) *_time = positive(r, _kind.timeField, *_time);
    if (_basketMinX) *_basketMinX = r.number("basketMinX", *_basketMinX);
}

// The base reaches only the fields whose places the constructor gave it, so rotateSpeed has to be
// read here.
void HangingBallChallenge::readKind(const ItemReader& r) {
    _rotateSpeed = r.number("rotateSpeed", 5.0f);
    KindChallenge::readKind(r);
}

void MovingBasketsChallenge::readKind(const ItemReader& r) {
    KindChallenge::readKind(r);
    _movingSpeed = positive(r, "movingSpeed", 1.0f);
    _movingDelay = r.number("movingDelay", 1.0f);
    // Unlike the speed, a delay of 0 is accepted.
    if (_movingDelay < 0) r.fail("movingDelay", "must not be negative");
}

// Example: from_behind_challenge with targetTime 30 gives the item itself, timer on, duration 30,
// no restart on a score, and the reversed ball direction. The map is new at every call, so a
// caller may change it without touching the item.
MapRef KindChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    if (_kind.timerShown >= 0) m->put(HoopyConfig::SessionUITimerEnabled, _kind.timerShown == 1);
    if (_time) {
        m->put(HoopyConfig::SessionUITimerDuration, *_time);
        m->put(HoopyConfig::RefreshTimerOnScore, false);
    }
    if (_kind.basket == Basket::FromCatalogue && _basketMinX)
        m->put(HoopyConfig::BasketMinX, *_basketMinX);
    // The fixed offset of -0.22 is written from the constant; a basketMinX in a spikes entry is
    // never read, as this kind hands the base no place for it.
    if (_kind.basket == Basket::AtSpikes)
        m->put(HoopyConfig::BasketMinX, SpikesChallenge::BasketMinX);
    if (_kind.noBall) m->put(HoopyConfig::NoBall, true);
    if (_kind.inverseBallDirection) m->put(HoopyConfig::InverseBallDirection, true);
    return m;
}

void registerChallengeTypes() {
    // The plain type has no row in the table; its values go straight into the map the item was
    // created with.
    registerKind<Challenge>("challenge", [](const ItemReader& r, Challenge& c) {
        readSessionConfig(r, *c._sessionConfig);
    });
    // Registered directly, since registerKind calls readCommon, which a list does not have. Only
    // ids are stored here; resolve turns them into pointers.
    Brindle::Virtuals::registerVirtualType("challenges_list", [](const ItemReader& r) {
        auto l = std::make_unique<ChallengesList>();
        l->challengeIds = r.strings("challenges", true);
        return std::unique_ptr<Brindle::Virtuals::Virtual>(std::move(l));
    });
    registerKind<BrokenBasketChallenge>();
    registerKind<FromBehindChallenge>();
    registerKind<HangingBallChallenge>();
    registerKind<HidingBasketChallenge>();
    registerKind<MovingBasketsChallenge>();
    registerKind<PerfectShotsChallenge>();
    registerKind<SpikesChallenge>();
    registerKind<TimedPerfectsChallenge>();
    registerKind<TimedScoreChallenge>();
}

}  // namespace Hoopy::Virtuals
