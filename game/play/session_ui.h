#pragma once

#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/render/sprite.h"
#include "engine/tween/ease.h"
#include "framework/core/act.h"
#include "framework/core/map.h"
#include "framework/core/object.h"
#include "framework/utils/format.h"
#include "game/play/score_info.h"

namespace engine::ui {
class Button;
class CanvasGroup;
class Image;
class RectTransform;
class Slider;
class Text;
}  // namespace engine::ui
namespace Hoopy::Virtuals {
class BallChallenge;
}

namespace Hoopy {

class BallBehaviour;
class HoopyGame;
class HoopyScreen;
class HoopySession;
class SessionUI;

/// A full-screen picture that flashes and fades out.
class Flasher : public engine::Component {
  public:
    engine::Weak<engine::ui::Image> _image;
    engine::tween::Ease _flashOutEase = engine::tween::Ease::OutQuad;
    float _flashOutDuration = 0.5f;

    /// The image's own picture tinted `color`, fading out over the flash duration.
    void Flash(engine::Color color);
    /// `sprite` in opaque white, fading out over `duration`.
    void Flash(const engine::SpritePtr& sprite, float duration);
    void Flash(const engine::SpritePtr& sprite);

    void awake() override;

  private:
    void fadeOut(float duration);
    engine::SpritePtr _initialSprite;
};

/// The countdown bar. The session starts, stops, pauses and resumes it; it raises onTimeout
/// when the time is up. Runs on game time (it stops while the time scale is 0).
class Timer : public Brindle::Core::Object<SessionUI> {
  public:
    engine::SpritePtr _filSprite;
    engine::SpritePtr _negativeSprite;
    engine::Weak<engine::ui::Image> _fillImage;
    float _interval = 3.0f;
    float _negativePercent = 0.5f;

    Brindle::Core::Act<> onTimeout;

    void start(float duration);
    void stop();
    void pause();
    void resume();
    bool timedOut() const { return _timerDiff > _interval; }
    bool running() const { return _running; }
    bool paused() const { return _paused; }
    float interval() const { return _interval; }
    /// The share of the countdown left, 1 when full.
    float remaining() const;
    bool isNegative() const { return _isNegative; }

  protected:
    void preInitialize() override;
    void initialize() override;
    void update() override;

  private:
    void showDefault();
    void showNegative();
    void setBar(float f);
    float now() const;

    engine::Weak<engine::ui::Slider> _timerView;
    bool _running = false;
    bool _paused = false;
    float _timerStart = 0, _pauseTime = 0, _timerDiff = 0;
    bool _isNegative = false;
    engine::Vec3 _initialScale{1, 1, 1};
};

/// The HUD of a session: score, floating points at the basket, cheers, flashes, the countdown
/// and the layers for pause, timeout, revive and the end of the session.
class SessionUI : public Brindle::Core::Object<HoopyScreen> {
  public:
    static constexpr const char* kComboText = "{0}X Combo";
    static constexpr const char* kFireText = "{0}X FIRE";
    static constexpr const char* kHighShotText = "High Shot!";
    static constexpr const char* kOffBoardText = "Off Board!";
    static constexpr const char* kCleanShotsText = "Clean Shots!";
    static constexpr const char* kBuzzKillerText = "Buzz Killer";
    /// The timeout's hint: a basket in the grace rescues the game, or (a fixed countdown) only
    /// counts towards the goal.
    static constexpr const char* kTimeoutHint = "Score now to keep going!";
    static constexpr const char* kFixedTimeoutHint = "A basket now still counts!";
    static constexpr float kFadeDuration = 0.25f;
    /// About how wide a glyph of the floating points is, as a share of their font size.
    static constexpr float kJumpScoreGlyphWidth = 0.62f;

    SessionUI();
    ~SessionUI() override;

    Hoopy::Timer* Timer() const { return _timer.get(); }

    // Set in the layout.
    engine::Weak<Hoopy::Timer> _timer;
    engine::Weak<engine::ui::CanvasGroup> _sessionUIGroup, _pauseUIGroup, _timeoutUIGroup,
        _reviveUIGroup, _postSessionUIGroup, _cheeringUIGroup;
    engine::Weak<engine::ui::RectTransform> _scoreTextParent;
    engine::Weak<engine::ui::Text> _scoreText;
    engine::Weak<engine::ui::Text> _jumpScoreText;
    engine::Weak<engine::ui::RectTransform> _cheerParent;
    engine::Weak<engine::ui::Text> _cheerText, _cheerComboText;
    /// Texts that change with every basket are formatted here: their storage is kept.
    std::string formatBuffer = std::string(48, ' ');
    template <class... A>
    std::string_view formatted(std::string_view pattern, const A&... a) {
        Brindle::formatvInto(formatBuffer, pattern, a...);
        return formatBuffer;
    }
    engine::Color FlashSmokeColor{0.5f, 0.5f, 0.5f, 1};
    engine::Color CheerSmokeColor{0.5f, 0.5f, 0.5f, 1};
    engine::Color CheerFireColor{1, 0, 0, 1};
    engine::Weak<Flasher> _flasher;
    engine::Weak<engine::ui::Button> _pauseButton, _resumeButton, _homeButton;
    engine::Weak<engine::ui::Text> _fpsText;

    /// The revive screen ended without a revive: on to the result screen.
    void reviveSkipped();
    /// The home button: the session is abandoned (its stars are not credited).
    void Abandon();

  protected:
    void preInitialize() override;
    void initialize() override;
    void onDestroy() override;
    void update() override;

  private:
    void onSessionStart(const Brindle::Core::MapRef& instance);
    void onSessionPause(const Brindle::Core::MapRef& instance);
    void onSessionResume(const Brindle::Core::MapRef& instance);
    void onSessionScore(const ScoreInfo& info);
    /// Moves the cheer's band to a height where its words cross neither the points floating up
    /// from the basket just scored nor a basket.
    void placeCheerBand(const ScoreInfo& info);
    /// The band's usual height, a fraction of the screen's from the bottom.
    static constexpr float kCheerBandY = 0.64f;
    void onSessionTimeout();
    void onSessionRevive();
    void onSessionLose();
    void onSessionSuccess();
    void onSessionFinish(const Brindle::Core::MapRef& instance);
    void startStep();
    void stopTimeoutCo();
    void showLayer(engine::ui::CanvasGroup* g, bool fadeIn);
    void parkCheer();
    engine::Routine timeoutCo();
    engine::Routine loseCo();
    engine::Routine successCo();
    void subscribeReviveScreen();
    bool sessionRunning() const;

    engine::Weak<HoopyGame> _game;
    engine::Weak<HoopySession> _session;
    engine::Weak<BallBehaviour> _ball;
    bool _timerEnabled = true;
    bool _isEnabled = true;
    const Virtuals::BallChallenge* _challenge = nullptr;
    engine::RoutineId _timeoutCo;
    float _fpsTextDeltaTime = 1.0f / 60.0f;
    int _shownFps = -1;
    int _pauseClick = 0, _resumeClick = 0, _homeClick = 0;
    engine::Weak<engine::Component> _reviveScreen;
};

}  // namespace Hoopy
