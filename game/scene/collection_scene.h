#pragma once

namespace engine::ui {
class CanvasGroup;
class RectTransform;
class Text;
}  // namespace engine::ui

namespace Hoopy {
class HoopyScreen;
class SButton;
class ShopUI;
class StarsRewarder;
}  // namespace Hoopy

// The layout of the ball collection, the shop, the star rewards and the unlock notice.
namespace Hoopy::Scenes {

/// The ball collection screen, a hidden group of the menu.
engine::ui::CanvasGroup& buildCustomizeScreen(engine::ui::RectTransform& menu);
/// The shop screen, a hidden group of the menu; its ShopUI still needs its star rewarder.
engine::ui::CanvasGroup& buildShopScreen(engine::ui::RectTransform& menu, ShopUI*& shop);
/// A full-screen star rewarder over `parent` that counts into `counter` (and `second`).
StarsRewarder& buildStarsRewarder(engine::ui::RectTransform& parent, engine::ui::Text& counter,
                                  engine::ui::Text* second = nullptr,
                                  bool catchUpWhenShown = false);
/// The unlock notice that slides in from the top edge over every screen.
void buildRewardNotifications(engine::ui::RectTransform& root);
/// The balls button's fill (the share of balls unlocked) and its "new" marker.
void decorateBallsButton(SButton& button, float diameter);
/// The button's picture cycles through the balls (and keeps a newly unlocked one until pressed).
void addSwitchingBalls(SButton& button, float diameter);

}  // namespace Hoopy::Scenes
