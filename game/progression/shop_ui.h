#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class CanvasGroup;
class Text;
}  // namespace engine::ui
namespace Brindle::Services {
class Sound;
}

namespace Hoopy {

class HoopyGame;
class CollectEffect;
class StarsRewarder;

/// The shop: the free gift, a countdown to the next one while it waits, and the claim with its
/// little dialog of the amount before the stars fly into the counter.
class ShopUI : public Brindle::Core::AppObject {
  public:
    static constexpr const char* kTimeLeftFormat = "{0:D2}:{1:D2}:{2:D2}\r\nuntil next free gift";
    static constexpr const char* kAmountFormat = "{0} Stars!";
    static constexpr float kDialogFade = 0.125f;

    ~ShopUI() override;

    // Set in the layout.
    engine::Weak<engine::ui::Button> _backButton;
    engine::Weak<engine::ui::Button> _freeGiftButton;
    engine::Weak<engine::ui::Button> _freeGiftButton2;
    engine::Weak<engine::ui::CanvasGroup> _freeGiftDialog;
    engine::Weak<engine::ui::Text> _freeGiftedAmountText;
    engine::Weak<engine::ui::Text> _freeGiftTimeLeftText;
    engine::AudioClipPtr _freeGiftOpenSound;
    engine::Weak<StarsRewarder> _starsRewarder;
    /// A burst switched on as the dialog opens (optional).
    engine::Weak<CollectEffect> freeGiftBurst;

    void InvalidateView();
    void ClaimFreeGift();
    void GoBack();
    bool countingDown() const { return _updateFreeGiftTimeLeftText; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void update() override;

  private:
    engine::Routine claimCo();

    engine::Weak<HoopyGame> _game;
    Brindle::Services::Sound* _sound = nullptr;
    bool _updateFreeGiftTimeLeftText = false;
};

}  // namespace Hoopy
