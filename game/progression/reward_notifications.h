#pragma once

#include <deque>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
class RectTransform;
class Text;
}  // namespace engine::ui
namespace Brindle::Services {
class Ads;
class Sound;
}  // namespace Brindle::Services
namespace Hoopy::Virtuals {
class Ball;
}

namespace Hoopy {

class HoopyGame;
class RewardNotifications;

/// A burst of images that spread out, turn and fade each time its object is switched on, then
/// switches itself off.
class CollectEffect : public Brindle::Core::AppObject {
  public:
    ~CollectEffect() override;

    // Set in the layout.
    engine::Weak<engine::GameObject> _coinTemplate;
    float _coinsCount = 30;
    float _minAlpha = 0.7f;
    float _xOffset = 200;
    float _yOffset = 400;
    float _angleOffset = 50;
    float _scaleOffset = 0.5f;
    float _duration = 1;
    float _duration2 = 0.5f;
    /// The coins' colour (their opacity is drawn per coin); white unless a user tints the burst.
    engine::Color tint{1, 1, 1, 1};

    const std::vector<engine::Weak<engine::ui::Image>>& coins() const { return _coins; }

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    std::vector<engine::Weak<engine::ui::Image>> _coins;
};

/// The panel that slides in from the top edge with a newly unlocked ball.
class RewardNotification : public Brindle::Core::Object<RewardNotifications> {
  public:
    static constexpr float kShownY = -100;
    static constexpr float kSlideIn = 0.5f;
    static constexpr float Pause = 2.0f;
    static constexpr float kSlideOut = 1.0f;

    ~RewardNotification() override;

    // Set in the layout.
    engine::AudioClipPtr _displaySound;
    engine::Weak<engine::ui::Image> _image;
    engine::Weak<engine::ui::Text> _ballName;
    engine::Weak<engine::ui::RectTransform> _rect;
    engine::Weak<CollectEffect> _burst;

    /// The ball to show; set before activation.
    Virtuals::Ball* Ball = nullptr;

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    Brindle::Services::Sound* _sound = nullptr;
};

/// Queues newly unlocked balls and shows each in the notification for one slot of
/// NotificationDelay seconds, in unlock order. A rewarded video covers the screen: unlocks it
/// brings (its own count completes missions) wait for it to close.
class RewardNotifications : public Brindle::Core::Object<HoopyGame> {
  public:
    static constexpr float NotificationDelay = 4.0f;

    ~RewardNotifications() override;

    // Set in the layout.
    engine::Weak<RewardNotification> _notification;

    void OnBallUnlocked(Virtuals::Ball* const& ball);
    void startQueue();
    bool working() const { return _working; }
    size_t queued() const { return _notifications.size(); }

  protected:
    void preInitialize() override;
    void onDestroy() override;

  private:
    engine::Routine queueCo();

    std::deque<Virtuals::Ball*> _notifications;
    bool _working = false;
    engine::Weak<HoopyGame> _game;
    Brindle::Services::Ads* _ads = nullptr;
    bool _adsSubscribed = false;
    bool _videoOpen = false;
};

}  // namespace Hoopy
