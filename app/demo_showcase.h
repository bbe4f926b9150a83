#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/demo_art.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/tracked.h"

namespace engine {
class Animator;
class GameObject;
class ParticleSystem;
class Scene;
class SpriteRenderer;
namespace ui {
class CanvasGroup;
class Image;
class RectTransform;
class ScrollSnapPager;
class Slider;
class Text;
}  // namespace ui
}  // namespace engine

namespace hoopland::demo {

class Showcase;

/// Places in the world (units; the camera shows 16 of height around the origin) that the stage
/// and the labels over it share.
namespace layout {
constexpr engine::Vec3 kBadge{-2.45f, -1.2f, 0};
constexpr engine::Vec3 kFountain{2.45f, -2.25f, 0};
/// Under the badge and the fountain.
constexpr float kCaptionY = -2.55f;
/// Between the floor and the bottom of the box.
constexpr engine::Vec3 kZoneLabel{0, 0.24f, 0};
}  // namespace layout

/// A ball in the box: tells the showcase where it hit something hard enough to spark.
class DemoBall : public engine::Component {
  public:
    int kind = 0;
    engine::Weak<Showcase> showcase;
    void onCollisionEnter2D(const engine::Collision2D& c) override;
};

/// The trigger zone on the floor: counts the balls inside and glows while there is one.
class DemoZone : public engine::Component {
  public:
    int inside() const { return _inside; }
    /// Balls that came in since the start.
    int entries() const { return _entries; }
    /// Raised with the new count whenever it changes.
    std::function<void(int)> onCountChanged;

    void onTriggerEnter2D(engine::Collider2D& other) override;
    void onTriggerExit2D(engine::Collider2D& other) override;

  private:
    int _inside = 0;
    int _entries = 0;
};

/// Keeps a UI rectangle over a point of the world (labels that name things in the box), so that
/// it stays in place whatever the window's shape.
class WorldLabel : public engine::Component {
  public:
    engine::Vec3 worldPoint;
    /// Canvas units added after the conversion.
    engine::Vec2 canvasOffset;
    void lateUpdate() override;
};

/// The showcase's conductor: spawns balls over time, fires the badge's animation, sweeps the
/// scanner, answers the buttons and keeps the live numbers up to date.
class Showcase : public engine::Component {
  public:
    /// Balls dropped at the start, one by one; more come from the button.
    static constexpr int kStartBalls = 10;
    /// Beyond this the oldest ball makes room for a new one.
    static constexpr int kMaxBalls = 24;
    static constexpr double kSpawnInterval = 0.45;
    static constexpr double kPopInterval = 3.0;

    explicit Showcase(Art art) : _art(std::move(art)) {}
    const Art& art() const { return _art; }

    // What the buttons and the slider do.
    void spawnBall();
    void burst();
    void pop();
    void toggleCards();
    void setGravityScale(float scale);
    void click();

    // Live numbers (the texts show them; tests read them).
    int ballCount() const;
    int restingBallCount() const;
    int ballsInZone() const;
    int zoneEntries() const;
    int bounceSparks() const { return _bounceSparks; }
    int popsFired() const { return _pops; }
    int clicks() const { return _clicks; }
    bool cardsShown() const { return _cardsShown; }
    float gravityScale() const { return _gravityScale; }
    std::vector<engine::GameObject*> balls() const;

    /// A ball hit something at `speed`; sparks fly at `point` in the ball's colour.
    void ballBounced(engine::Vec2 point, float speed, engine::Color color);
    /// `count` sparks at a world point.
    void sparkAt(engine::Vec2 point, int count, engine::Color color);

    // Parts made by the builders.
    engine::Weak<engine::GameObject> ballRoot;
    engine::Weak<DemoZone> zone;
    engine::Weak<engine::SpriteRenderer> zoneSprite;
    engine::Weak<engine::ParticleSystem> sparks;
    engine::Weak<engine::ParticleSystem> bursts;
    engine::Weak<engine::Animator> badge;
    engine::Weak<engine::GameObject> scanner;
    engine::Weak<engine::GameObject> beam;
    engine::Weak<engine::GameObject> beamHit;
    engine::Weak<engine::ui::Text> statsText;
    engine::Weak<engine::ui::Text> zoneText;
    engine::Weak<engine::ui::Text> gravityText;
    engine::Weak<engine::ui::Slider> gravitySlider;
    engine::Weak<engine::ui::Text> toastText;
    engine::Weak<engine::ui::CanvasGroup> toast;
    engine::Weak<engine::ui::CanvasGroup> cards;
    engine::Weak<engine::ui::Text> cardsButtonText;
    engine::Weak<engine::ui::ScrollSnapPager> pager;
    std::vector<engine::Weak<engine::ui::Image>> pageDots;

    /// Shows a short line that fades in and out over the panel.
    void showToast(const std::string& text);
    /// The page indicator follows the pager.
    void pageChanged(int page);

    void begin() override;
    void update() override;

  private:
    engine::Routine dropStartBalls();
    engine::Routine popEvery();
    engine::Routine sweepScanner();
    void updateBeam();
    void updateTexts();

    Art _art;
    std::vector<engine::Weak<engine::GameObject>> _balls;
    int _spawned = 0;
    int _bounceSparks = 0;
    int _pops = 0;
    int _clicks = 0;
    bool _cardsShown = true;
    float _gravityScale = 1;
    double _frameMs = 0;
    double _textClock = 0;
};

/// Camera, box, floor, zone, balls' parent, particles, badge and scanner.
void buildStage(engine::Scene& scene, Showcase& showcase);
/// The canvas: title, live numbers, buttons, slider, pager and its indicator, fading groups.
void buildPanel(engine::Scene& scene, Showcase& showcase);

}  // namespace hoopland::demo
