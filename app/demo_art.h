#pragma once

#include <array>

#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/render/sprite.h"

namespace hoopland::demo {

/// The showcase's colours: a night-blue stage, warm accents, light text.
namespace palette {
constexpr engine::Color kBackground = engine::Color::rgb8(0x12, 0x16, 0x2E);
constexpr engine::Color kStage = engine::Color::rgb8(0x1A, 0x20, 0x42);
constexpr engine::Color kPanel = engine::Color::rgb8(0x22, 0x2A, 0x52);
constexpr engine::Color kCard = engine::Color::rgb8(0x2D, 0x37, 0x6A);
constexpr engine::Color kWall = engine::Color::rgb8(0x4A, 0x57, 0x9E);
constexpr engine::Color kText = engine::Color::rgb8(0xF2, 0xF4, 0xFF);
constexpr engine::Color kMuted = engine::Color::rgb8(0x9A, 0xA4, 0xD6);
constexpr engine::Color kOrange = engine::Color::rgb8(0xFF, 0x8A, 0x3D);
constexpr engine::Color kTeal = engine::Color::rgb8(0x2E, 0xC4, 0xB6);
constexpr engine::Color kYellow = engine::Color::rgb8(0xFF, 0xD1, 0x66);
constexpr engine::Color kPink = engine::Color::rgb8(0xEF, 0x47, 0x6F);
constexpr engine::Color kViolet = engine::Color::rgb8(0x9B, 0x6B, 0xFF);
constexpr engine::Color kZoneIdle = kTeal.withAlpha(0.14f);
constexpr engine::Color kZoneLit = kTeal.withAlpha(0.38f);
}  // namespace palette

/// One kind of ball: its look and how it bounces.
struct BallKind {
    const char* name;
    engine::Color color;
    float bounciness;
    float radius;  // world units
};

constexpr int kBallKinds = 5;
inline constexpr std::array<BallKind, kBallKinds> kBallKindTable{{
    {"leather", palette::kOrange, 0.55f, 0.42f},
    {"striped", palette::kTeal, 0.30f, 0.38f},
    {"dotted", palette::kPink, 0.75f, 0.34f},
    {"checked", palette::kYellow, 0.12f, 0.44f},
    {"ringed", palette::kViolet, 0.45f, 0.36f},
}};

/// Everything the showcase draws and plays, generated at start-up.
struct Art {
    std::array<engine::SpritePtr, kBallKinds> balls;
    engine::SpritePtr rounded;  // white rounded square, nine-sliced, for the UI
    engine::SpritePtr tile;     // the same at world density (walls, zone, ramps)
    engine::SpritePtr pill;     // white fully rounded bar, nine-sliced (slider track)
    engine::SpritePtr disc;     // white disc (dots, knobs, sparks)
    // Soft white radial fades. Each user has its own texture: consecutive draws of one texture
    // go out as one batch, and the backend picks one sampling size per batch.
    engine::SpritePtr glow;       // fountain
    engine::SpritePtr sparkGlow;  // bounce sparks and bursts
    engine::SpritePtr hitGlow;    // where the scanner's ray lands
    engine::SpritePtr star;       // the animated badge
    engine::SpritePtr ring;       // white ring behind the badge
    engine::SpritePtr pixel;      // 1 x 1 unit white square (lines, bars)
    engine::AudioClipPtr click;
};

/// Draws the sprites and synthesizes the click; the same every time.
Art makeArt();

}  // namespace hoopland::demo
