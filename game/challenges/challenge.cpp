#include "game/challenges/challenge.h"

#include <map>

#include "framework/virtuals/catalogue.h"
#include "game/play/hoopy_config.h"

namespace Hoopy::Virtuals {
namespace {

using Brindle::Core::MapRef;
using Brindle::Virtuals::ItemReader;

int positive(const ItemReader& r, const char* field, int def) {
    const int v = r.integer(field, def);
    if (v < 1) r.fail(field, "must be at least 1");
    return v;
}

float positive(const ItemReader& r, const char* field, float def) {
    const float v = r.number(field, def);
    if (!(v > 0)) r.fail(field, "must be above 0");
    return v;
}

/// Plain values of a "sessionConfig" object, each kept with the type the file gives it.
void readSessionConfig(const ItemReader& r, Brindle::Core::Map& out) {
    if (!r.has("sessionConfig")) return;
    const ItemReader cfg = r.object("sessionConfig");
    for (const std::string& key : cfg.keys()) {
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

template <class T>
void registerKind(const char* type, void (*readFields)(const ItemReader&, T&)) {
    Brindle::Virtuals::registerVirtualType(type, [readFields](const ItemReader& r) {
        auto c = std::make_unique<T>();
        c->readCommon(r);
        readFields(r, *c);
        return std::unique_ptr<Brindle::Virtuals::Virtual>(std::move(c));
    });
}

}  // namespace

void Challenge::readCommon(const ItemReader& r) {
    _difficulty = r.integer("difficulty", 0);
    if (_difficulty < 0 || _difficulty > 2)
        r.fail("difficulty", "must be 0 (easy), 1 (medium) or 2 (hard)");
    _rewardStars = r.integer("rewardStars", 0);
    if (_rewardStars < 0) r.fail("rewardStars", "must not be negative");
    _behaviourTemplateName = r.string("behaviour", std::string());
    _screenTemplateName = r.string("screen", std::string());
}

namespace {

std::map<std::string, std::function<engine::Prefab()>>& templates() {
    static std::map<std::string, std::function<engine::Prefab()>> t;
    return t;
}

}  // namespace

void registerChallengeTemplate(const std::string& name, std::function<engine::Prefab()> make) {
    templates()[name] = std::move(make);
}

bool challengeTemplateRegistered(const std::string& name) {
    return templates().count(name) > 0;
}

void Challenge::resolve(const Brindle::Virtuals::ResolveContext& ctx) {
    auto build = [&](const std::string& name, const char* field,
                     std::optional<engine::Prefab>& out) {
        out.reset();
        if (name.empty()) return;
        auto it = templates().find(name);
        if (it == templates().end())
            ctx.fail(*this, field, "names the template '" + name + "', which does not exist");
        out = it->second();
    };
    build(_behaviourTemplateName, "behaviour", _behaviourTemplate);
    build(_screenTemplateName, "screen", _screenTemplate);
}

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
    _challenges.clear();
    for (const std::string& id : _challengeIds)
        _challenges.push_back(ctx.require<Challenge>(*this, "challenges", id));
}

MapRef BrokenBasketChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerDuration, _targetTime);
    m->put(HoopyConfig::RefreshTimerOnScore, false);
    m->put(HoopyConfig::BasketMinX, _basketMinX);
    return m;
}

MapRef FromBehindChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerEnabled, true);
    m->put(HoopyConfig::SessionUITimerDuration, _targetTime);
    m->put(HoopyConfig::RefreshTimerOnScore, false);
    m->put(HoopyConfig::InverseBallDirection, true);
    return m;
}

MapRef HangingBallChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerEnabled, false);
    m->put(HoopyConfig::NoBall, true);
    return m;
}

MapRef HidingBasketChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerEnabled, true);
    return m;
}

MapRef MovingBasketsChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerEnabled, true);
    m->put(HoopyConfig::SessionUITimerDuration, _timerDuration);
    m->put(HoopyConfig::RefreshTimerOnScore, false);
    return m;
}

MapRef PerfectShotsChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerEnabled, false);
    return m;
}

MapRef SpikesChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerEnabled, false);
    m->put(HoopyConfig::BasketMinX, BasketMinX);
    return m;
}

MapRef TimedPerfectsChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerDuration, _targetTime);
    m->put(HoopyConfig::RefreshTimerOnScore, false);
    return m;
}

MapRef TimedScoreChallenge::getSessionConfig() const {
    MapRef m = newConfig();
    m->put(HoopyConfig::SessionUITimerDuration, _targetTime);
    m->put(HoopyConfig::RefreshTimerOnScore, false);
    return m;
}

void registerChallengeTypes() {
    registerKind<Challenge>("challenge", [](const ItemReader& r, Challenge& c) {
        readSessionConfig(r, *c._sessionConfig);
    });
    Brindle::Virtuals::registerVirtualType("challenges_list", [](const ItemReader& r) {
        auto l = std::make_unique<ChallengesList>();
        l->_challengeIds = r.strings("challenges", true);
        return std::unique_ptr<Brindle::Virtuals::Virtual>(std::move(l));
    });
    registerKind<BrokenBasketChallenge>("broken_basket_challenge",
                                        [](const ItemReader& r, BrokenBasketChallenge& c) {
                                            c._targetScore = positive(r, "targetScore", 1);
                                            c._targetTime = positive(r, "targetTime", 1.0f);
                                            c._basketMinX = r.number("basketMinX", 0.0f);
                                        });
    registerKind<FromBehindChallenge>("from_behind_challenge",
                                      [](const ItemReader& r, FromBehindChallenge& c) {
                                          c._targetScore = positive(r, "targetScore", 1);
                                          c._targetTime = positive(r, "targetTime", 1.0f);
                                      });
    registerKind<HangingBallChallenge>("hanging_ball_challenge",
                                       [](const ItemReader& r, HangingBallChallenge& c) {
                                           c._rotateSpeed = r.number("rotateSpeed", 5.0f);
                                           c._targetScore = positive(r, "targetScore", 10);
                                       });
    registerKind<HidingBasketChallenge>("hiding_basket_challenge",
                                        [](const ItemReader& r, HidingBasketChallenge& c) {
                                            c._targetScore = positive(r, "targetScore", 10);
                                        });
    registerKind<MovingBasketsChallenge>("moving_baskets_challenge",
                                         [](const ItemReader& r, MovingBasketsChallenge& c) {
                                             c._targetBaskets = positive(r, "targetBaskets", 1);
                                             c._timerDuration = positive(r, "timerDuration", 1.0f);
                                             c._movingSpeed = positive(r, "movingSpeed", 1.0f);
                                             c._movingDelay = r.number("movingDelay", 1.0f);
                                             if (c._movingDelay < 0)
                                                 r.fail("movingDelay", "must not be negative");
                                         });
    registerKind<PerfectShotsChallenge>(
        "perfect_shots_challenge", [](const ItemReader& r, PerfectShotsChallenge& c) {
            c._targetPerfectShots = positive(r, "targetPerfectShots", 1);
        });
    registerKind<SpikesChallenge>("spikes_challenge", [](const ItemReader& r, SpikesChallenge& c) {
        c._targetScore = positive(r, "targetScore", 1);
    });
    registerKind<TimedPerfectsChallenge>("timed_perfects_challenge",
                                         [](const ItemReader& r, TimedPerfectsChallenge& c) {
                                             c._targetPerfects = positive(r, "targetPerfects", 1);
                                             c._targetTime = positive(r, "targetTime", 1.0f);
                                         });
    registerKind<TimedScoreChallenge>("timed_score_challenge",
                                      [](const ItemReader& r, TimedScoreChallenge& c) {
                                          c._targetScore = positive(r, "targetScore", 1);
                                          c._targetTime = positive(r, "targetTime", 1.0f);
                                      });
}

}  // namespace Hoopy::Virtuals
