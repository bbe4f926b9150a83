#include "game/content/library.h"

#include <algorithm>
#include <map>
#include <set>

#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/content/effects.h"
#include "game/content/sounds.h"
#include "game/progression/ball.h"

namespace Hoopy::Content {
namespace {

using engine::Color;

/// A piece of work with a rough cost in milliseconds (Release build), used to pack the jobs into
/// steps that each stay within a frame's budget.
struct Job {
    float cost;
    std::function<void()> run;
};

constexpr float kStepBudgetMs = 6.0f;

/// Measured costs of the heavier jobs; the rest are about a millisecond.
float costOf(std::string_view name) {
    static const std::map<std::string_view, float> kCosts = {
        {"background", 3},     {"floor", 2.5f},         {"tap_circle", 3},
        {"star", 2.5f},        {"rim_front", 2},        {"button", 1.5f},
        {"button_round", 2},   {"net", 1.7f},           {"net_frame_1", 1.7f},
        {"net_frame_2", 1.8f}, {"net_frame_3", 1.5f},   {"icon/settings", 2.5f},
        {"icon/retry", 2},     {"clip:fire", 6},        {"clip:explosion", 7},
        {"clip:success", 6},   {"clip:gift_open", 7},   {"clip:spikes_lost", 4},
        {"clip:rim", 3},       {"clip:reward_start", 2}};
    const auto it = kCosts.find(name);
    if (it != kCosts.end()) return it->second;
    if (name.starts_with("particle_")) return 0.6f;
    if (name.starts_with("icon/")) return 0.8f;
    return 1.0f;
}

std::vector<std::function<void()>> pack(std::vector<Job> jobs) {
    std::vector<std::function<void()>> steps;
    std::vector<std::function<void()>> current;
    float used = 0;
    const auto flush = [&] {
        if (current.empty()) return;
        steps.push_back([group = std::move(current)] {
            for (const auto& fn : group) fn();
        });
        current.clear();
        used = 0;
    };
    for (Job& j : jobs) {
        if (!current.empty() && used + j.cost > kStepBudgetMs) flush();
        current.push_back(std::move(j.run));
        used += j.cost;
    }
    flush();
    return steps;
}

/// One picture to draw, by its library name.
struct SpriteJob {
    std::string name;
    std::function<engine::SpritePtr()> make;
};

/// Every picture that does not depend on the catalogue.
std::vector<SpriteJob> commonSpriteJobs() {
    std::vector<SpriteJob> jobs = {
        {"white", art::white},
        {"flash", art::flash},
        {"background", art::background},
        {"floor", art::floor},
        {"backboard", art::backboard},
        {"rim_back", art::rimBack},
        {"rim_front", art::rimFront},
        {"star", art::star},
        {"shadow", art::shadow},
        {"spikes", art::spikes},
        {"timer_back", art::timerBack},
        {"timer_fill", [] { return art::timerFill(false); }},
        {"timer_fill_low", [] { return art::timerFill(true); }},
        {"tap_circle", art::tapCircle},
        {"panel", art::panel},
        {"button", art::button},
        {"button_round", art::buttonRound},
        {"progress_back", art::progressBack},
        {"progress_fill", art::progressFill},
        {"gift_marker", art::giftMarker},
        {"particle_dot", art::particleDot},
        {"particle_spark", art::particleSpark},
        {"particle_flame", art::particleFlame},
        {"particle_smoke", art::particleSmoke},
        {"particle_star", art::particleStar},
        {"particle_ring", art::particleRing},
        {"particle_confetti", art::particleConfetti},
    };
    jobs.push_back({"net", [] { return art::net(0, "net"); }});
    for (int i = 0; i < art::kNetFrames; ++i) {
        const std::string name = "net_frame_" + std::to_string(i);
        jobs.push_back({name, [i, name] { return art::net(i, name); }});
    }
    for (const std::string& n : art::iconNames())
        jobs.push_back({"icon/" + n, [n] { return art::icon(n); }});
    return jobs;
}

engine::SpritePtr makePlaceholderSprite() {
    // Loud on purpose: a missing picture must be noticed, not blend in.
    engine::Image img(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            img.setPixel(
                x, y, ((x / 8 + y / 8) % 2 == 0) ? Color(1, 0, 1, 1) : Color(0.1f, 0.1f, 0.1f, 1));
    return makeSprite(std::move(img), "placeholder", 32);
}

}  // namespace

struct Library::Impl {
    std::map<std::string, engine::SpritePtr, std::less<>> sprites;
    std::map<std::string, engine::AudioClipPtr, std::less<>> clips;
    std::map<std::string, engine::Prefab, std::less<>> templates;
    mutable std::set<std::string, std::less<>> reported;
    engine::SpritePtr placeholderSprite;
    engine::AudioClipPtr placeholderClip;
    engine::Prefab placeholderEffect;
    bool commonQueued = false;
    std::set<std::string> ballsQueued;
    size_t pendingSteps = 0;

    void reportMissing(std::string_view kind, std::string_view name) const {
        std::string key = std::string(kind) + ":" + std::string(name);
        if (reported.contains(key)) return;
        engine::log::warning("Content: no " + std::string(kind) + " named \"" + std::string(name) +
                             "\"; using a placeholder");
        reported.insert(std::move(key));
    }

    effects::Sprites particleSprites() const {
        const auto get = [&](const char* n) {
            const auto it = sprites.find(n);
            return it != sprites.end() ? it->second : placeholderSprite;
        };
        return {get("particle_dot"),     get("particle_spark"), get("particle_flame"),
                get("particle_smoke"),   get("particle_star"),  get("particle_ring"),
                get("particle_confetti")};
    }

    void addCommonJobs(std::vector<Job>& jobs);
    void addBallJobs(const Virtuals::Ball& ball, std::vector<Job>& jobs);
};

Library& Library::instance() {
    static Library library;
    return library;
}

Library::Library() : _impl(std::make_unique<Impl>()) {
    _impl->placeholderSprite = makePlaceholderSprite();
    _impl->placeholderClip = sounds::placeholderClick();
    _impl->placeholderEffect = effects::empty("placeholder");
}

Library::~Library() = default;

engine::SpritePtr Library::sprite(std::string_view name) const {
    if (const auto it = _impl->sprites.find(name); it != _impl->sprites.end()) return it->second;
    _impl->reportMissing("sprite", name);
    return _impl->placeholderSprite;
}

bool Library::hasSprite(std::string_view name) const {
    return _impl->sprites.contains(name);
}

engine::AudioClipPtr Library::clip(std::string_view name) const {
    if (const auto it = _impl->clips.find(name); it != _impl->clips.end()) return it->second;
    _impl->reportMissing("clip", name);
    return _impl->placeholderClip;
}

const engine::Prefab& Library::effect(std::string_view name) const {
    if (const auto it = _impl->templates.find(name); it != _impl->templates.end())
        return it->second;
    _impl->reportMissing("effect", name);
    return _impl->placeholderEffect;
}

bool Library::hasEffect(std::string_view name) const {
    return _impl->templates.contains(name);
}

namespace {
template <class Map>
std::vector<std::string> keysOf(const Map& m) {
    std::vector<std::string> out;
    out.reserve(m.size());
    for (const auto& [k, v] : m) out.push_back(k);
    return out;
}
}  // namespace

std::vector<std::string> Library::spriteNames() const {
    return keysOf(_impl->sprites);
}
std::vector<std::string> Library::clipNames() const {
    return keysOf(_impl->clips);
}
std::vector<std::string> Library::effectNames() const {
    return keysOf(_impl->templates);
}

void Library::addSprite(std::string name, engine::SpritePtr sprite) {
    _impl->sprites[std::move(name)] = std::move(sprite);
}
void Library::addClip(std::string name, engine::AudioClipPtr clip) {
    _impl->clips[std::move(name)] = std::move(clip);
}
void Library::addEffect(std::string name, engine::Prefab effect) {
    _impl->templates[std::move(name)] = std::move(effect);
}

void Library::Impl::addCommonJobs(std::vector<Job>& jobs) {
    // Particle pictures first: the effect templates hold on to them.
    std::vector<SpriteJob> pictures = commonSpriteJobs();
    std::stable_partition(pictures.begin(), pictures.end(),
                          [](const SpriteJob& j) { return j.name.starts_with("particle_"); });
    for (SpriteJob& p : pictures) {
        const float cost = costOf(p.name);
        if (p.name == "net_frame_0") {
            // The rest frame is the net itself.
            jobs.push_back({0.1f, [this] { sprites["net_frame_0"] = sprites.at("net"); }});
            continue;
        }
        jobs.push_back({cost, [this, p = std::move(p)] { sprites[p.name] = p.make(); }});
    }
    auto mark = std::make_shared<engine::Image>();
    jobs.push_back({kStepBudgetMs, [mark] { *mark = art::logoMark(); }});
    jobs.push_back({kStepBudgetMs, [this, mark] {
                        sprites["logo"] = art::logoLettering(std::move(*mark));
                        *mark = engine::Image();
                    }});
    jobs.push_back({0.2f, [this] {
                        const effects::Sprites s = particleSprites();
                        templates["trail"] = effects::trail(s);
                        templates["smoke"] = effects::smoke(s);
                        templates["fire"] = effects::fire(s);
                        templates["explosion"] = effects::explosion(s);
                        templates["star_burst"] = effects::starBurst(s);
                        templates["confetti"] = effects::confetti(s);
                    }});
    for (sounds::ClipJob& c : sounds::clipJobs())
        jobs.push_back(
            {costOf("clip:" + c.name), [this, c = std::move(c)] { clips[c.name] = c.make(); }});
}

void Library::Impl::addBallJobs(const Virtuals::Ball& ball, std::vector<Job>& jobs) {
    const std::string base = "ball/" + ball.id();
    const Virtuals::BallLook look = ball.look;
    const float ringed = look.pattern == "planet" ? 2.0f : 1.0f;
    jobs.push_back(
        {3.5f * ringed, [this, base, look] { sprites[base] = art::ball(look, false, base); }});
    jobs.push_back({2.0f * ringed, [this, base, look] {
                        sprites[base + "/icon"] =
                            art::ballIcon(*sprites.at(base), look, base + "/icon");
                    }});
    if (ball.fireLook) {
        const Virtuals::BallLook fireLook = *ball.fireLook;
        jobs.push_back({6.0f, [this, base, fireLook] {
                            sprites[base + "/fire"] = art::ball(fireLook, true, base + "/fire");
                        }});
    }
    const Virtuals::FireBackgroundLook bg = ball.fireBackgroundLook;
    jobs.push_back({4.5f, [this, base, bg] {
                        sprites[base + "/fire_background"] =
                            art::fireBackground(bg, base + "/fire_background");
                    }});
    const std::pair<const char*, const std::optional<Virtuals::EffectLook>*> looks[] = {
        {"trail", &ball.trailLook}, {"smoke", &ball.smokeLook}, {"fire", &ball.fireEffectLook}};
    for (const auto& [kind, effectLook] : looks) {
        if (!*effectLook) continue;
        const std::string name = base + "/" + kind;
        jobs.push_back({0.05f, [this, name, k = std::string(kind), l = **effectLook] {
                            templates[name] = effects::forBall(k, l, particleSprites(), name);
                        }});
    }
}

std::vector<std::function<void()>> Library::buildSteps(
    const Brindle::Virtuals::VirtualsPool& pool) {
    std::vector<Job> jobs;
    if (!_impl->commonQueued) {
        _impl->commonQueued = true;
        _impl->addCommonJobs(jobs);
    }
    for (const Virtuals::Ball* b : pool.get<Virtuals::Ball>()) {
        if (!_impl->ballsQueued.insert(b->id()).second) continue;
        _impl->addBallJobs(*b, jobs);
    }
    std::vector<std::function<void()>> steps = pack(std::move(jobs));
    _impl->pendingSteps += steps.size();
    for (auto& step : steps)
        step = [this, inner = std::move(step)] {
            inner();
            --_impl->pendingSteps;
        };
    return steps;
}

void Library::buildAll(const Brindle::Virtuals::VirtualsPool& pool) {
    for (const auto& step : buildSteps(pool)) step();
}

bool Library::built() const {
    return _impl->commonQueued && _impl->pendingSteps == 0;
}

void Library::applyToBalls(const Brindle::Virtuals::VirtualsPool& pool) const {
    for (Virtuals::Ball* b : pool.get<Virtuals::Ball>()) {
        const std::string base = "ball/" + b->id();
        b->_sprite = sprite(base);
        b->_icon = sprite(base + "/icon");
        b->_fireBackgroundSprite = sprite(base + "/fire_background");
        if (b->fireLook) b->_fireSprite = sprite(base + "/fire");
        if (b->trailLook) b->_trail = effect(base + "/trail");
        if (b->smokeLook) b->_smoke = effect(base + "/smoke");
        if (b->fireEffectLook) b->_fire = effect(base + "/fire");
    }
}

}  // namespace Hoopy::Content
