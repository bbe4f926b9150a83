/*
 * Turns changes of the saved stats into one automatic rating prompt, and opens the same dialog on
 * request. Once the app has loaded, each stat change is checked against the shown toggle, the game
 * count and the gate. An earned prompt that the gate refuses stays pending until a later stat
 * change or showPending() gets it through.
 */
#include "framework/services/rater.h"

#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "platform/dialogs/rating_dialog.h"

namespace Brindle::Services {

void Rater::initialize() {
    if (Core::App* a = app()) a->onLoaded.add(this, &Rater::onLoaded);
}

// The stats handler is removed only if onLoaded() added it; an app no longer alive is left
// untouched.
void Rater::onDestroy() {
    Core::App* a = app();
    if (!a || !a->alive()) return;
    a->onLoaded.remove(this, &Rater::onLoaded);
    if (_subscribed) a->stats().onUpdate.remove(this, &Rater::StatsOnOnUpdate);
    _subscribed = false;
}

void Rater::onLoaded() {
    Core::App* a = app();
    if (platform::RatingDialog* dialog = PlatformServices::of(world()).ratingDialog()) {
        platform::RatingDialogSetup setup;
        setup.title = Title;
        setup.message = Message;
        setup.rateUrl = a->appSettings().GoogleStoreLink();
        setup.systemReviewPrompt = true;
        dialog->setup(setup);
    }
    a->stats().onUpdate.add(this, &Rater::StatsOnOnUpdate);
    _subscribed = true;
    // A prompt earned in an earlier run that ended before it could show is still owed.
    StatsOnOnUpdate();
}

void Rater::StatsOnOnUpdate() {
    Core::App* a = app();
    if (!a) return;
    if (Core::StorageExtensions::has(a->toggles(), kTenGamesShownToggle)) return;
    // A count of 9 stops here; 10 or more earns the prompt, so a count that jumped past 10 still
    // does.
    if (Core::StorageExtensions::getInt(a->stats(), "games_played") < kGamesBeforePrompt) return;
    _pending = true;
    showPending();
}

void Rater::showPending() {
    if (!_pending || (_gate && !_gate())) return;
    _pending = false;
    // Marked shown only as it shows: a run that ends while the prompt waits owes it to the next.
    if (Core::App* a = app()) a->toggles().set(kTenGamesShownToggle, true);
    show();
}

// Leaves the toggle and the pending flag alone, so asking by button does not use up the automatic
// prompt.
void Rater::show() {
    log("Show");
    platform::RatingDialog* dialog = PlatformServices::of(world()).ratingDialog();
    if (!dialog) return;
    dialog->setSystemReviewPrompt(true);
    platform::RatingDialogTexts texts;
    texts.title = Title;
    texts.message = Message;
    texts.rateButton = kRateButton;
    texts.postponeButton = kLaterButton;
    dialog->showNow(texts);
}

}  // namespace Brindle::Services
