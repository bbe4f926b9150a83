/*
 * Keeps a text in step with a currency balance. Activation subscribes refresh to the currencies'
 * update event and draws once; deactivation unsubscribes. In between, each update ends in refresh,
 * which rewrites the text only when the number has changed.
 */
#include "game/screens/stars_label.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "game/progression/constants.h"

namespace Hoopy {

void StarsLabel::onActive() {
    if (Brindle::Core::App* a = app(); a && !_subscribed) {
        a->currencies().onUpdate.add(this, &StarsLabel::refresh);
        _subscribed = true;
    }
    // With -1 as "nothing shown yet", the refresh below writes the text without a bump.
    _shown = -1;
    refresh();
}

void StarsLabel::onDeactive() {
    if (Brindle::Core::App* a = app(); a && _subscribed)
        a->currencies().onUpdate.remove(this, &StarsLabel::refresh);
    _subscribed = false;
}

void StarsLabel::refresh() {
    Brindle::Core::App* a = app();
    engine::ui::Text* t = _text.get();
    if (!a || !t) return;
    const int stars =
        Brindle::Core::StorageExtensions::getInt(a->currencies(), Constants::Currencies::Stars);
    if (stars == _shown) return;
    const bool bump = _shown >= 0;
    _shown = stars;
    t->setText(std::to_string(stars));
    if (bump) {
        engine::GameObject& o = t->gameObject();
        // A punch cut off midway leaves an odd scale, so it is reset before the next one.
        engine::tween::killAll(o);
        o.transform().setLocalScale({1, 1, 1});
        engine::tween::punchScale(o, {0.25f, 0.25f, 0}, 0.35f, 8, 0.6f).setUnscaled();
    }
}

}  // namespace Hoopy
