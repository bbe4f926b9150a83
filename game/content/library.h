#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/prefab.h"
#include "engine/render/sprite.h"

namespace Brindle::Virtuals {
class VirtualsPool;
}

namespace Hoopy::Content {

/// The game's generated art, sounds and effect templates, by name. Everything is made at start-up
/// from code and from the catalogue's descriptors; nothing is loaded from files.
///
/// Names in use (the scene and the screens ask for these):
///   sprites  "white" (a 4x4 white square), "backboard", "rim_back", "rim_front", "net",
///            "net_frame_<n>", "star", "shadow", "flash", "floor", "background", "timer_back",
///            "timer_fill", "timer_fill_low", "tap_circle", "panel" (nine-sliced rounded panel),
///            "button" (nine-sliced pill), "button_round", "logo", "progress_back",
///            "progress_fill", "gift_marker", "spikes",
///            "icon/<name>" for pause, home, settings, sound_on, sound_off, music_on, music_off,
///            haptics_on, haptics_off, leaderboards, share, rate, video, gift, balls, challenges,
///            shop, play, retry, close, star, lock, check, back
///            and per ball "ball/<id>", "ball/<id>/fire", "ball/<id>/icon",
///            "ball/<id>/fire_background"
///            and the particle pictures "particle_dot", "particle_spark", "particle_flame",
///            "particle_smoke", "particle_star", "particle_ring", "particle_confetti"
///   clips    "jump", "bounce_1", "bounce_2", "bounce_3", "rim", "ball_in", "score", "fire",
///            "timeout", "start", "star", "navigation", "success", "gift_open", "reward_start",
///            "star_hit", "spikes_lost", "button", "page", "fire_sweep", "unlock", "tick",
///            and the music loops "music/menu", "music/play" (at music::kRate, a minute or more)
///   effects  "trail", "smoke", "fire", "explosion", "star_burst", "confetti", and per ball
///            "ball/<id>/trail", "ball/<id>/smoke", "ball/<id>/fire" when the ball brings its own
///
/// Sizes and pivots (world sprites are drawn at Geometry::kPixelsPerUnit unless said otherwise):
///   "ball/<id>"        the disc is exactly Geometry::kBallDiameter across at 192 pixels per unit,
///                      centred; "ball/<id>/fire" adds a glowing halo around the same disc (a
///                      larger picture at the same density); a ringed planet's ring reaches past
///                      the disc.
///   "ball/<id>/icon"   256 x 256, the disc three quarters of it and still kBallDiameter across in
///                      the world, so the icon can stand in for the ball before the first jump.
///   "backboard", "rim_back", "rim_front"   pivot on the basket's origin (where the rim meets the
///                      board, on the rim bar's centre line): place them at the basket's (0, 0).
///                      The board fills x in [-kBoardWidth, 0], y in [kBoardBottom, kBoardTop]; the
///                      rim bar x in [kRimStart, kRimEnd], y in +-kRimThickness / 2.
///   "net", "net_frame_<n>"   pivot on the middle of the net's top edge: place at
///                      ((kRimStart + kRimEnd) / 2, 0); scaling it stretches the net downwards.
///                      All frames share one canvas and pivot; the rest frame is "net_frame_0".
///   "floor"            10 x 1.5 units, pivot at the middle of its top edge (the playing surface).
///   "background", "flash", "ball/<id>/fire_background"   16 units high (9:16), centred.
///   "star" 1.4 units with its glow (the star itself 0.95), "shadow" 1.5 x 0.5, "spikes" 2.5 x 0.75
///   with its pivot at the middle of the base; "tap_circle" 2 units.
///   Interface pictures are meant for the 1080 x 1920 reference canvas (100 pixels per unit);
///   "panel", "button", "timer_*" and "progress_*" are nine-sliced. "button", "button_round" and
///   the icons are white: tint them.
///   Particle pictures are white and one unit across (the systems colour and size them).
///
/// Effects: every template's root holds a ParticleSystem; layers are child objects. "trail",
/// "smoke", "fire" and "explosion" wait for play(); "star_burst" and "confetti" play as soon as
/// they are instantiated. "explosion" takes the game's start colour on its root layer.

/// The drawing order the art and the effects are made for (sprite renderer sorting orders; the
/// play scene uses the same numbers).
namespace Sorting {
constexpr int kBackground = -100;
constexpr int kFloor = -50;
constexpr int kShadow = -40;
constexpr int kBackboard = 4;
constexpr int kRimBack = 5;
constexpr int kStar = 8;
constexpr int kEffectsBehind = 9;  // trails, smoke, flames (their glow one lower)
constexpr int kBall = 10;
constexpr int kNet = 11;
constexpr int kRimFront = 12;
constexpr int kEffectsFront = 13;  // embers, sparks, bursts
}  // namespace Sorting

class Library {
  public:
    static Library& instance();
    /// A library of its own, empty (tests of the build; the game uses instance()).
    Library();
    ~Library();

    /// Keep generated pictures and sounds in `folder` between runs and reuse them (empty: make
    /// everything afresh every run). Set before the build starts.
    void setCacheFolder(std::string folder);
    /// How the last build went: pieces of content made afresh and taken from the cache.
    struct BuildStats {
        int generated = 0, reused = 0;
        bool cacheRejected = false;  // a cache file was there but could not be trusted
    };
    BuildStats lastBuild() const;

    /// The named sprite; a missing name is logged once and answers a visible placeholder.
    engine::SpritePtr sprite(std::string_view name) const;
    bool hasSprite(std::string_view name) const;
    /// The named clip; a missing name is logged once and answers a short click.
    engine::AudioClipPtr clip(std::string_view name) const;
    /// The named effect template; a missing name is logged once and answers an empty effect.
    const engine::Prefab& effect(std::string_view name) const;
    bool hasEffect(std::string_view name) const;

    /// The work of building everything, as steps the loading screen can follow (one per frame).
    /// The first reads the cache and sets worker threads making what it lacks (the pictures and
    /// sounds are independent); the last waits for them, then makes what needs the rest on this
    /// thread (effects, the logo) and stores the new pieces in the cache. Built only once per
    /// library: later calls answer steps only for catalogue balls it has not drawn yet.
    std::vector<std::function<void()>> buildSteps(const Brindle::Virtuals::VirtualsPool& pool);
    /// Builds everything at once (tests, tools).
    void buildAll(const Brindle::Virtuals::VirtualsPool& pool);
    bool built() const;

    /// Gives every catalogue ball its sprites, icon and effects from the library.
    void applyToBalls(const Brindle::Virtuals::VirtualsPool& pool) const;

    /// Every name held, in name order (tools and tests walk them).
    std::vector<std::string> spriteNames() const;
    std::vector<std::string> clipNames() const;
    std::vector<std::string> effectNames() const;

    void addSprite(std::string name, engine::SpritePtr sprite);
    void addClip(std::string name, engine::AudioClipPtr clip);
    void addEffect(std::string name, engine::Prefab effect);

    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace Hoopy::Content
