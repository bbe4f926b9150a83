#pragma once

#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui
namespace Brindle::Services {
class Ads;
class Haptics;
class Sound;
}  // namespace Brindle::Services

namespace Hoopy {

class HoopyGame;

/// Shows the star balance and, when it has grown since the last look, plays the reward: stars
/// fly into the counter one by one, each ticking it up with a sound and a tap, the gain pops up
/// and the screen dims for a moment.
///
/// The sequence ends with the last star that counts: the last one of the gain, or the 50th
/// when more were won (the ones after it change nothing on screen).
class StarsRewarder : public Brindle::Core::Object<HoopyGame> {
  public:
    static constexpr int kMaxStars = 50;
    /// Each star hit is this much softer than the last, down to the floor (linear factors).
    static constexpr float kHitGainFall = 0.9f;
    static constexpr float kHitGainFloor = 0.3f;
    static constexpr float kFirstDelay = 0.8f;
    static constexpr float kDelayStep = 0.05f;
    static constexpr float kMaxDelay = 7.0f;
    static constexpr float kFlightSeconds = 0.4f;
    static constexpr float kActiveCheckDelay = 0.7f;
    static constexpr float kVideoCheckDelay = 0.5f;

    ~StarsRewarder() override;

    // Set in the layout.
    engine::AudioClipPtr _rewardStartSound, _starHitSound;
    engine::Weak<engine::GameObject> _starTemplate;
    engine::Weak<engine::ui::Text> _earnedText;
    engine::Weak<engine::ui::Text> _starsText;
    engine::Weak<engine::ui::Text> _starsText2;
    /// Takes the balance as it is each time it shows, without a flight: for a screen that shows
    /// the balance while another rewarder (the menu's) celebrates what is won between its visits.
    bool _catchUpWhenShown = false;

    void checkStars();
    void starsUpdate();
    void clearStars();
    void disableRaycast();
    /// Ends a running sequence now: the counter shows the balance, the flying stars go.
    void finishAtOnce();
    void onAdOpen();
    void onAdClose();

    int lastStarsCount() const { return _lastStarsCount; }
    size_t spawnedStars() const { return _spawnedStars.size(); }
    bool pauseChecking() const { return _pauseChecking; }
    /// True from the start of a sequence until its end step.
    bool rewarding() const { return _rewarding; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    int balance() const;
    void showBalance(int stars);
    void hit(engine::GameObject* star, int total, int stars, int last);
    void bump(engine::ui::Text* text);

    Brindle::Services::Ads* _ads = nullptr;
    Brindle::Services::Sound* _sound = nullptr;
    Brindle::Services::Haptics* _haptics = nullptr;
    engine::Weak<engine::ui::Image> _image;
    std::vector<engine::Weak<engine::GameObject>> _spawnedStars;
    int _lastStarsCount = 0;
    bool _pauseChecking = false;
    bool _subscribed = false;
    bool _rewarding = false;
    int _hitCounter = 1;
    /// Bumped by every new sequence, so the tweens of an old one act no more.
    int _generation = 0;
};

}  // namespace Hoopy
