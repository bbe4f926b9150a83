/*
 * Runs the shop's free gift by switching between two states, gift ready and counting down.
 * InvalidateView sets the state from the game, update ticks the countdown and asks for a fresh
 * state when it runs out, and a claim plays its dialog in a coroutine before the game is told to
 * give the gift and the rewarder to show it.
 */
#include "game/progression/shop_ui.h"

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/sound.h"
#include "framework/utils/format.h"
#include "framework/utils/time_help.h"
#include "game/progression/hoopy_game.h"
#include "game/progression/reward_notifications.h"
#include "game/progression/stars_rewarder.h"
#include "game/screens/hoopy_screen.h"

namespace Hoopy {

namespace ui = engine::ui;
namespace wait = engine::wait;
using Brindle::Utils::TimeSpan;

ShopUI::~ShopUI() = default;

void ShopUI::preInitialize() {
    _game.reset(getParent<HoopyGame>());
    if (Brindle::Core::App* a = app(); a && a->services())
        _sound = a->services()->get<Brindle::Services::Sound>();
    if (ui::Button* b = _backButton.get()) b->onClick.add([this] { GoBack(); });
    for (auto* w : {&_freeGiftButton, &_freeGiftButton2})
        if (ui::Button* b = w->get()) b->onClick.add([this] { ClaimFreeGift(); });
}

void ShopUI::onActive() {
    InvalidateView();
}

void ShopUI::InvalidateView() {
    HoopyGame* game = _game.get();
    // Without a game the gift counts as unavailable. The label and the second button are shown in
    // turn; the first button is not touched here, and ClaimFreeGift checks availability for both.
    const bool available = game && game->freeGiftAvailable();
    _updateFreeGiftTimeLeftText = !available;
    if (ui::Text* t = _freeGiftTimeLeftText.get()) t->gameObject().setActive(!available);
    if (ui::Button* b = _freeGiftButton2.get()) b->gameObject().setActive(available);
}

void ShopUI::update() {
    if (!_updateFreeGiftTimeLeftText) return;
    HoopyGame* game = _game.get();
    if (!game) return;
    const TimeSpan left =
        TimeSpan::fromHours(HoopyGame::FreeGiftCooldownHours) - game->sinceFreeGiftSpan();
    // The cooldown of 0.1666 h is 599.76 s, so 60 s after a claim 539.76 s remain, just under nine
    // minutes. Below one second the view is refreshed instead; if the game still reports no gift,
    // the flag stays set and the next frame tries again.
    if (left.totalSeconds() < 1.0) {
        InvalidateView();
        return;
    }
    if (ui::Text* t = _freeGiftTimeLeftText.get())
        t->setText(Brindle::formatv(kTimeLeftFormat, left.hours(), left.minutes(), left.seconds()));
}

void ShopUI::ClaimFreeGift() {
    HoopyGame* game = _game.get();
    if (game && game->freeGiftAvailable()) startRoutine(claimCo());
}

void ShopUI::GoBack() {
    if (HoopyScreen* s = getParent<HoopyScreen>()) s->GotoHome();
}

engine::Routine ShopUI::claimCo() {
    HoopyGame* game = _game.get();
    // Read before the claim at the end of this routine, so the dialog names the gift about to be
    // given.
    const int amount = game ? game->freeGiftAmount() : 0;
    if (ui::Button* b = _freeGiftButton2.get()) b->gameObject().setActive(false);
    ui::Text* amountText = _freeGiftedAmountText.get();
    if (amountText) amountText->setText(Brindle::formatv(kAmountFormat, amount));
    if (ui::CanvasGroup* dialog = _freeGiftDialog.get()) {
        ui::stopTweens(*dialog);
        dialog->setAlpha(0);
        dialog->gameObject().setActive(true);
        ui::fadeTo(*dialog, 1, kDialogFade);
    }
    if (amountText) {
        engine::tween::killAll(amountText->gameObject());
        // An earlier claim leaves the text at double size.
        amountText->transform().setLocalScale({1, 1, 1});
        amountText->gameObject().setAsLastSibling();
    }
    if (CollectEffect* burst = freeGiftBurst.get()) {
        burst->gameObject().setActive(false);
        burst->gameObject().setActive(true);
    }
    if (_sound && _freeGiftOpenSound) _sound->play(_freeGiftOpenSound);
    co_await wait::seconds(kDialogFade);

    if (ui::Text* t = _freeGiftedAmountText.get())
        engine::tween::scale(t->gameObject(), 2.0f, 0.25f);
    co_await wait::seconds(1.0);

    if (ui::CanvasGroup* dialog = _freeGiftDialog.get()) ui::fadeTo(*dialog, 0, kDialogFade);
    co_await wait::seconds(kDialogFade);

    if (ui::CanvasGroup* dialog = _freeGiftDialog.get()) dialog->gameObject().setActive(false);
    // Reached after waits of 0.125 + 1 + 0.125 = 1.25 s. The order matters: checkStars compares
    // balances, so the claim must come first, and InvalidateView must read the availability that
    // holds after it.
    if (HoopyGame* g = _game.get()) g->ClaimFreeGift();
    if (StarsRewarder* r = _starsRewarder.get()) r->checkStars();
    InvalidateView();
}

}  // namespace Hoopy
