#pragma once

namespace engine::ui {
class RectTransform;
}

namespace Hoopy::Promo {

/// Puts the cross-promotion panel in the home screen's top-right corner, under the star
/// counter and clear of the play area and the buttons: the video or picture (a tap opens the
/// promoted link), the app's name and a close button. Off until the configuration names a
/// promotion.
void attachCrossPromo(engine::ui::RectTransform& home);

/// Puts the house ad along the bottom of the result screen, under its buttons: the current
/// app's trailer, its name and a "Get" tag; a tap anywhere on it opens the app's store page.
/// The apps come from the settings ("houseAds"), their trailers from the game's own cache; the
/// desktop's stand-in rewarded video plays the same trailers.
void attachHouseAd(engine::ui::RectTransform& result);

}  // namespace Hoopy::Promo
