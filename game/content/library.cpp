/*
 * Builds the game's pictures, sounds and effect templates and answers lookups for them by name.
 * Work is gathered as products, each a descriptor plus a function that fills an Output. The start
 * step takes what it can from the cache and gives the rest to worker threads, which write only to
 * their own slots. The finish step joins them, merges the slots into the name maps, and then runs
 * the deferred work that needs those pictures. The maps have no lock, so builds, additions and
 * lookups must not overlap on different threads.
 */
#include "game/content/library.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/content/art.h"
#include "game/content/art_common.h"
#include "game/content/content_cache.h"
#include "game/content/effects.h"
#include "game/content/music.h"
#include "game/content/sounds.h"
#include "game/progression/ball.h"

namespace Hoopy::Content {
namespace {

using engine::Color;

/// A piece of content that depends only on its descriptor (its name and whatever else it is
/// made from beyond the code): made on a worker thread, or taken from the cache.
struct Product {
    // Hashed into the cache key, so anything that changes the result without changing this text
    // would bring back the old cached piece.
    std::string descriptor;
    // May run on a worker, so it captures its data by value and writes only to the Output it is
    // given, not to the library.
    std::function<void(Output&)> make;
    bool mainThread = false;  // uses the text renderer, which is not shared between threads
};

// The hexadecimal float form is exact: 0.5 becomes 0x1p-1, and two different values cannot round
// to the same text and so share a cache key.
std::string describe(const engine::Color& c) {
    return fmt::format("{:a},{:a},{:a},{:a}", c.r, c.g, c.b, c.a);
}
std::string describe(const Virtuals::BallLook& l) {
    return fmt::format("{}|{}|{}|{}|{}|{:a}|{}", l.pattern, describe(l.primary),
                       describe(l.secondary), describe(l.accent), describe(l.outline), l.gloss,
                       l.count);
}
std::string describe(const Virtuals::FireBackgroundLook& l) {
    return fmt::format("{}|{}|{}", l.style, describe(l.inner), describe(l.outer));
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
        // Both captures are copies, because the job runs long after this loop has moved on.
        jobs.push_back({name, [i, name] { return art::net(i, name); }});
    }
    for (const std::string& n : art::iconNames())
        jobs.push_back({"icon/" + n, [n] { return art::icon(n); }});
    return jobs;
}

engine::SpritePtr makePlaceholderSprite() {
    // Loud on purpose: a missing picture must be noticed, not blend in.
    engine::Image img(32, 32);
    // Checks of 8 pixels: pixel (9, 3) gives 1 + 0, odd, so dark grey; pixel (9, 10) gives 1 + 1,
    // even, so magenta.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            img.setPixel(
                x, y, ((x / 8 + y / 8) % 2 == 0) ? Color(1, 0, 1, 1) : Color(0.1f, 0.1f, 0.1f, 1));
    return makeSprite(std::move(img), "placeholder", 32);
}

}  // namespace

struct Library::Impl {
    // The transparent comparator lets a lookup search with a string_view without building a
    // std::string first.
    std::map<std::string, engine::SpritePtr, std::less<>> sprites;
    std::map<std::string, engine::AudioClipPtr, std::less<>> clips;
    std::map<std::string, engine::Prefab, std::less<>> templates;
    // Keys join kind and name, since one name can be both a sprite and an effect, as
    // "ball/<id>/fire" is. Mutable because the const lookups record what they have already logged.
    mutable std::set<std::string, std::less<>> reported;
    engine::SpritePtr placeholderSprite;
    engine::AudioClipPtr placeholderClip;
    engine::Prefab placeholderEffect;
    // This flag and ballsQueued are set when the steps are handed out, not when they have run, so
    // a second buildSteps call does not queue the same work twice.
    bool commonQueued = false;
    std::set<std::string> ballsQueued;
    // Steps handed out but not yet run. A step that is dropped without running keeps this above
    // zero, and built() then stays false.
    size_t pendingSteps = 0;

    std::string cacheFolder;
    ContentCache cache;
    bool cacheRead = false;
    BuildStats stats;

    // The build under way: what the workers make, one slot per product.
    struct Slot {
        Product product;
        uint64_t key = 0;
        Output output;
        // Empty means the piece was made; finish() decides by this whether to merge the slot.
        std::string error;
    };
    // Must not grow or shrink while workers run, as they hold references to its elements.
    std::vector<Slot> slots;
    std::vector<size_t> mainSlots;  // made on this thread when the build finishes
    // The next position in workerSlots to claim, shared by the workers and by finish().
    std::atomic<size_t> nextSlot{0};
    std::vector<size_t> workerSlots;
    std::vector<std::thread> workers;
    std::vector<std::function<void()>> finishing;  // after everything else, on this thread

    // A library can go away between the two build steps. Destroying a joinable std::thread ends
    // the program, and the workers still use the members, so they are joined before any member is
    // destroyed.
    ~Impl() { joinWorkers(); }
    void joinWorkers() {
        for (std::thread& t : workers) t.join();
        workers.clear();
    }
    // A name already held is replaced by the new piece.
    void merge(const Output& out) {
        for (const auto& [name, sprite] : out.sprites) sprites[name] = sprite;
        for (const auto& [name, clip] : out.clips) clips[name] = clip;
    }
    // An exception that left a worker's thread function would end the program, so it is kept as
    // text for finish() to log. The half-filled output is dropped so that no part of a failed
    // piece is used.
    static void run(Slot& slot) {
        try {
            slot.product.make(slot.output);
        } catch (const std::exception& e) {
            slot.output = {};
            slot.error = e.what();
        }
    }
    void start(std::vector<Product> products);
    void finish();

    void reportMissing(std::string_view kind, std::string_view name) const {
        std::string key = std::string(kind) + ":" + std::string(name);
        if (reported.contains(key)) return;
        engine::log::warning("Content: no " + std::string(kind) + " named \"" + std::string(name) +
                             "\"; using a placeholder");
        reported.insert(std::move(key));
    }

    // The pictures are passed by position, so their order here must match effects::Sprites. A
    // missing one becomes the placeholder without being logged.
    effects::Sprites particleSprites() const {
        const auto get = [&](const char* n) {
            const auto it = sprites.find(n);
            return it != sprites.end() ? it->second : placeholderSprite;
        };
        return {get("particle_dot"),     get("particle_spark"), get("particle_flame"),
                get("particle_smoke"),   get("particle_star"),  get("particle_ring"),
                get("particle_confetti")};
    }

    void addCommon(std::vector<Product>& products);
    void addBall(const Virtuals::Ball& ball, std::vector<Product>& products);
};

Library& Library::instance() {
    static Library library;
    return library;
}

// The placeholders are made up front, so lookups have something to answer even before a build has
// run.
Library::Library() : _impl(std::make_unique<Impl>()) {
    _impl->placeholderSprite = makePlaceholderSprite();
    _impl->placeholderClip = sounds::placeholderClick();
    _impl->placeholderEffect = effects::empty("placeholder");
}

// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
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

// The reference points into the map. Adding other effects does not move it, but adding one under
// the same name overwrites the object it refers to.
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

// Replaces a sprite already held under that name; a later build that makes the same name replaces
// this one in turn.
void Library::addSprite(std::string name, engine::SpritePtr sprite) {
    _impl->sprites[std::move(name)] = std::move(sprite);
}
void Library::addClip(std::string name, engine::AudioClipPtr clip) {
    _impl->clips[std::move(name)] = std::move(clip);
}
void Library::addEffect(std::string name, engine::Prefab effect) {
    _impl->templates[std::move(name)] = std::move(effect);
}

void Library::Impl::addCommon(std::vector<Product>& products) {
    for (SpriteJob& p : commonSpriteJobs()) {
        if (p.name == "net_frame_0") {
            // The rest frame is the net itself.
            finishing.push_back([this] { sprites["net_frame_0"] = sprites.at("net"); });
            continue;
        }
        // Braced initialisers are evaluated left to right, so the descriptor reads p.name before
        // the capture moves p away. The clips below rely on the same order.
        products.push_back({"sprite:" + p.name, [p = std::move(p)](Output& out) {
                                out.sprites.emplace_back(p.name, p.make());
                            }});
    }
    products.push_back(
        {"sprite:logo",
         [](Output& out) { out.sprites.emplace_back("logo", art::logoLettering(art::logoMark())); },
         true});
    std::vector<sounds::ClipJob> clips = sounds::clipJobs();
    for (sounds::ClipJob& c : music::loopJobs()) clips.push_back(std::move(c));
    for (sounds::ClipJob& c : clips)
        products.push_back({"clip:" + c.name, [c = std::move(c)](Output& out) {
                                out.clips.emplace_back(c.name, c.make());
                            }});
    // The effect templates hold on to the particle pictures.
    finishing.push_back([this] {
        const effects::Sprites s = particleSprites();
        templates["trail"] = effects::trail(s);
        templates["smoke"] = effects::smoke(s);
        templates["fire"] = effects::fire(s);
        templates["explosion"] = effects::explosion(s);
        templates["star_burst"] = effects::starBurst(s);
        templates["confetti"] = effects::confetti(s);
    });
}

// Each picture's descriptor holds the ball's id and its full look, so changing one colour gives a
// new key and remakes only the pictures drawn from that look. Effects are not cached: they are
// queued in finishing and rebuilt each run.
void Library::Impl::addBall(const Virtuals::Ball& ball, std::vector<Product>& products) {
    const std::string base = "ball/" + ball.id();
    const Virtuals::BallLook look = ball.look;
    // The icon is drawn from the ball's picture: one piece of work makes both.
    products.push_back({base + "|" + describe(look), [base, look](Output& out) {
                            // The icon reads the disc, so the disc is moved into the output only
                            // afterwards.
                            engine::SpritePtr disc = art::ball(look, false, base);
                            out.sprites.emplace_back(base + "/icon",
                                                     art::ballIcon(*disc, look, base + "/icon"));
                            out.sprites.emplace_back(base, std::move(disc));
                        }});
    if (ball.fireLook) {
        const Virtuals::BallLook fireLook = *ball.fireLook;
        products.push_back({base + "/fire|" + describe(fireLook), [base, fireLook](Output& out) {
                                out.sprites.emplace_back(base + "/fire",
                                                         art::ball(fireLook, true, base + "/fire"));
                            }});
    }
    const Virtuals::FireBackgroundLook bg = ball.fireBackgroundLook;
    products.push_back({base + "/fire_background|" + describe(bg), [base, bg](Output& out) {
                            out.sprites.emplace_back(
                                base + "/fire_background",
                                art::fireBackground(bg, base + "/fire_background"));
                        }});
    const std::pair<const char*, const std::optional<Virtuals::EffectLook>*> looks[] = {
        {"trail", &ball.trailLook}, {"smoke", &ball.smokeLook}, {"fire", &ball.fireEffectLook}};
    // The table holds pointers to optionals: the first star reaches the optional, the second its
    // value. An effect look the ball does not set gets no template, and applyToBalls() skips it by
    // the same test.
    for (const auto& [kind, effectLook] : looks) {
        if (!*effectLook) continue;
        const std::string name = base + "/" + kind;
        finishing.push_back([this, name, k = std::string(kind), l = **effectLook] {
            templates[name] = effects::forBall(k, l, particleSprites(), name);
        });
    }
}

// Merges cached products at once, gives the others a slot, and returns while the workers are still
// running. Call finish() before starting again, since this clears the slots they use.
void Library::Impl::start(std::vector<Product> products) {
    if (!cacheRead && !cacheFolder.empty()) {
        // Set before loading, so a rejected file is not read again by later builds;
        // setCacheFolder() clears it.
        cacheRead = true;
        std::string why;
        const std::string file = ContentCache::fileIn(cacheFolder);
        if (cache.load(file, &why) == ContentCache::LoadResult::Rejected) {
            stats.cacheRejected = true;
            engine::log::info("Content: the cache " + file + " cannot be trusted (" + why +
                              "); making it afresh");
        }
    }
    slots.clear();
    mainSlots.clear();
    workerSlots.clear();
    for (Product& p : products) {
        const uint64_t key = ContentCache::keyOf(p.descriptor);
        if (const Output* cached = cacheFolder.empty() ? nullptr : cache.find(key)) {
            merge(*cached);
            ++stats.reused;
            continue;
        }
        // Read before p is moved into its slot on the next line.
        const bool main = p.mainThread;
        slots.push_back({std::move(p), key, {}, {}});
        (main ? mainSlots : workerSlots).push_back(slots.size() - 1);
    }
    // Slots and index lists are complete from here on, so the workers can read them without a
    // lock.
    nextSlot = 0;
    // hardware_concurrency() may answer 0 when the count is unknown.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
#ifdef __EMSCRIPTEN__
    const size_t count = 0;  // a page has no threads: finish() makes everything
    (void)hw;
#else
    // With 100 jobs on 12 hardware threads this gives 8 workers; with 3 jobs, 3; with none, no
    // thread is started.
    const size_t count = std::min<size_t>({workerSlots.size(), hw, 8});
#endif
    for (size_t i = 0; i < count; ++i)
        workers.emplace_back([this] {
            // fetch_add returns the old value, so no two threads get the same job. With 3 jobs and
            // 2 workers, 0, 1 and 2 are jobs, while 3 and 4 end the two loops.
            for (size_t k; (k = nextSlot.fetch_add(1)) < workerSlots.size();)
                run(slots[workerSlots[k]]);
        });
}

void Library::Impl::finish() {
    // Runs alongside the workers, which is fine because each run() touches only its own slot.
    // Merging has to wait for the join below.
    for (size_t i : mainSlots) run(slots[i]);
    joinWorkers();
    // Whatever no worker took (none run in the browser build) is made here.
    for (size_t k; (k = nextSlot.fetch_add(1)) < workerSlots.size();) run(slots[workerSlots[k]]);
    bool added = false;
    for (Slot& slot : slots) {
        if (!slot.error.empty()) {
            // A ball's descriptor carries its whole look, so the log line is cut to 80 characters.
            // A failed piece is neither merged nor cached, so the next run tries it again.
            engine::log::error("Content: making '" + slot.product.descriptor.substr(0, 80) +
                               "' failed: " + slot.error);
            continue;
        }
        merge(slot.output);
        ++stats.generated;
        if (!cacheFolder.empty()) {
            // The output is moved away here, so the merge has to come first.
            cache.put(slot.key, std::move(slot.output));
            added = true;
        }
    }
    slots.clear();
    // Runs in the order queued, after all merges, so the effects find the particle pictures.
    // Clearing the list afterwards keeps a later build from repeating this work.
    for (auto& fn : finishing) fn();
    finishing.clear();
    if (added) {
        std::string error;
        // Other files are pruned only after a successful save, so a failed write does not cost the
        // older ones.
        if (cache.save(ContentCache::fileIn(cacheFolder), &error))
            ContentCache::pruneOthers(cacheFolder);
        else
            engine::log::warning("Content: cannot keep the content for the next run: " + error);
    }
    if (stats.generated + stats.reused > 0)
        engine::log::info(fmt::format("Content: {} pieces made, {} taken from the cache",
                                      stats.generated, stats.reused));
#if defined(__GLIBC__)
    // The workers' scratch (a minute of music in four buses, paint layers) was freed into their
    // allocator arenas, which keep the pages: hand them back, or the run's resident memory
    // stays at the build's peak.
    malloc_trim(0);
#endif
}

// An empty folder turns off both the lookup in start() and the saving in finish().
void Library::setCacheFolder(std::string folder) {
    _impl->cacheFolder = std::move(folder);
    _impl->cacheRead = false;
}

// Reset when a build's first step runs. Reused pieces are counted in that step and made ones in
// the last, so the figures are complete only after both.
Library::BuildStats Library::lastBuild() const {
    return _impl->stats;
}

// Answers two steps, start then finish, to be run once each and in that order, or none when
// nothing is new. They hold a plain pointer to this library, which must outlive them.
std::vector<std::function<void()>> Library::buildSteps(
    const Brindle::Virtuals::VirtualsPool& pool) {
    std::vector<Product> products;
    if (!_impl->commonQueued) {
        _impl->commonQueued = true;
        _impl->addCommon(products);
    }
    for (const Virtuals::Ball* b : pool.get<Virtuals::Ball>()) {
        // insert() reports false for an id seen before, whether in an earlier call or as a
        // duplicate in this pool.
        if (!_impl->ballsQueued.insert(b->id()).second) continue;
        _impl->addBall(*b, products);
    }
    std::vector<std::function<void()>> steps;
    if (products.empty() && _impl->finishing.empty()) return steps;
    // std::function needs a copyable target, so the products sit behind a shared pointer: copying
    // the step does not copy them, and the first step moves them out.
    auto shared = std::make_shared<std::vector<Product>>(std::move(products));
    steps.push_back([this, shared] {
        _impl->stats = {};
        _impl->start(std::move(*shared));
        --_impl->pendingSteps;
    });
    steps.push_back([this] {
        _impl->finish();
        --_impl->pendingSteps;
    });
    _impl->pendingSteps += steps.size();
    return steps;
}

void Library::buildAll(const Brindle::Virtuals::VirtualsPool& pool) {
    for (const auto& step : buildSteps(pool)) step();
}

// False before the first buildSteps() call and while steps are waiting, including those for balls
// added later. Failed pieces do not hold it back.
bool Library::built() const {
    return _impl->commonQueued && _impl->pendingSteps == 0;
}

// Call after the build has finished, or the balls receive placeholders. The optional looks are
// tested first, so a ball without its own fire or trail does not log a missing name.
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
