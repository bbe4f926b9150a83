/*
 * Small scale and opacity effects for menu objects. Some act on events: a press, a release, or
 * being enabled, each killing the object's running tweens before starting its own. The others
 * recompute a value every frame from a clock, a leading group, a source text or a button's state.
 * The player's reduced-motion choice turns the pop into a fade.
 */
#include "game/screens/ui_juice.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "framework/core/app.h"
#include "framework/core/services.h"
#include "framework/services/sound.h"
#include "game/app/hoopy_app.h"
#include "game/content/sound_levels.h"

namespace Hoopy::Juice {

using engine::Vec3;
namespace tween = engine::tween;

bool lessMotion() {
    const auto* hoopy = dynamic_cast<const HoopyApp*>(Brindle::Core::App::AppInstance());
    return hoopy && hoopy->reducedMotion();
}

tween::Tween fadeInCalm(engine::GameObject& o, float duration) {
    auto* group = o.getComponent<engine::ui::CanvasGroup>();
    if (!group) group = &o.addComponent<engine::ui::CanvasGroup>();
    engine::ui::stopTweens(*group, true);
    // Read before the alpha is cleared, so the fade ends at the opacity the group had here, not at
    // a fixed 1.
    const float target = group->alpha();
    group->setAlpha(0);
    return engine::ui::fadeTo(*group, target, duration).setUnscaled();
}

void ButtonPop::awake() {
    auto* button = gameObject().getComponent<engine::ui::Button>();
    if (!button) return;
    button->onPointerDown.add([this] { press(true); });
    button->onPointerUp.add([this] { press(false); });
}

void ButtonPop::press(bool down) {
    engine::GameObject& o = gameObject();
    // The rest scale is taken only while nothing is tweening, except the first time. A second
    // press during the spring-back, say at 0.95, would otherwise store 0.95 as rest, and the
    // button would shrink a little with each quick tap.
    if (!_restKnown || !tween::isTweening(o)) {
        _rest = o.transform().localScale();
        _restKnown = true;
    }
    tween::killAll(o);
    if (down && clickSound)
        if (Brindle::Core::App* app = Brindle::Core::App::AppInstance(); app && app->services())
            if (auto* sound = app->services()->get<Brindle::Services::Sound>())
                sound->play(clickSound, Content::levels::ButtonClick);
    if (down) {
        tween::scale(o, _rest * pressedScale, 0.07f).setUnscaled().setEase(tween::Ease::OutQuad);
    } else {
        tween::scale(o, _rest, 0.3f).setUnscaled().setEase(tween::Ease::OutBack);
    }
}

void ButtonPop::onDisable() {
    // A button hidden while held (it ended the screen it was on) comes back at rest.
    if (!_restKnown) return;
    // Killed first, since a tween still running would write over the restored scale.
    tween::killAll(gameObject());
    transform().setLocalScale(_rest);
}

void PopIn::onEnable() {
    engine::GameObject& o = gameObject();
    tween::killAll(o);
    if (lessMotion()) {
        o.transform().setLocalScale(Vec3::one());
        // The calm fade never takes longer than the pop would: with the defaults, the smaller of
        // 0.28 and 0.15 gives 0.15 seconds.
        fadeInCalm(o, std::min(duration, kCalmFadeDuration)).setDelay(delay);
        return;
    }
    // Set at once rather than when the delay ends, so the object waits at its small size instead
    // of jumping down from full size.
    o.transform().setLocalScale(Vec3::one() * fromScale);
    tween::scale(o, 1.0f, duration).setDelay(delay).setUnscaled().setEase(tween::Ease::OutBack);
}

void Pulse::onEnable() {
    _time = 0;
}

void Pulse::update() {
    _time += static_cast<float>(world().time().unscaledDeltaTime);
    // The cosine term runs from 0 to 2, so the scale never drops below 1 for a positive amount.
    // With the defaults it is 1 at the start, 1.06 after 0.55 seconds and 1 again after 1.1.
    const float s = 1 + amount * 0.5f * (1 - std::cos(_time * 2 * engine::kPi / period));
    transform().setLocalScale({s, s, 1});
}

void FollowGroup::lateUpdate() {
    engine::ui::CanvasGroup* leader = _leader.get();
    // This class only switches the object off; nothing in it switches the object on again when the
    // group returns.
    if (!leader || !leader->gameObject().activeInHierarchy()) {
        gameObject().setActive(false);
        return;
    }
    if (auto* own = gameObject().getComponent<engine::ui::CanvasGroup>())
        own->setAlpha(leader->effectiveAlpha());
}

void FollowGroup::remapReferences(const engine::CloneMap& map) {
    _leader = map.remap(_leader);
}

void TextShadow::remapReferences(const engine::CloneMap& map) {
    source = map.remap(source);
}

void TextShadow::lateUpdate() {
    engine::ui::Text* src = source.get();
    auto* self = gameObject().getComponent<engine::ui::Text>();
    if (!self) return;
    if (!src) {
        self->setEnabled(false);
        return;
    }
    // The text component is switched and not the object, so this behaviour keeps running and can
    // bring the shadow back.
    const bool visible = src->isActiveAndEnabled();
    if (self->enabled() != visible) self->setEnabled(visible);
    if (!visible) return;
    if (self->text() != src->text()) self->setText(src->text());
    if (self->fontSize() != src->fontSize()) self->setFontSize(src->fontSize());
    if (self->alignment() != src->alignment()) self->setAlignment(src->alignment());
    engine::Color c = self->color();
    // Only the alpha follows the source; the shadow keeps its own colour. A source at 0.8 gives
    // 0.8 * 0.45 = 0.36.
    c.a = src->alpha() * opacity;
    self->setColor(c);

    engine::ui::RectTransform* from = src->rectTransform();
    engine::ui::RectTransform* to = self->rectTransform();
    if (!from || !to) return;
    const Vec3 scale = src->transform().localScale();
    if (to->anchorMin() != from->anchorMin() || to->anchorMax() != from->anchorMax())
        to->setAnchors(from->anchorMin(), from->anchorMax());
    if (to->pivot() != from->pivot()) to->setPivot(from->pivot());
    if (to->sizeDelta() != from->sizeDelta()) to->setSizeDelta(from->sizeDelta());
    // The offset grows with the source's scale, so the shadow stays in proportion while the text
    // is punched: at scale 1.2 the default offset becomes (6, -8.4).
    const engine::Vec2 pos =
        from->anchoredPosition() + engine::Vec2{offset.x * scale.x, offset.y * scale.y};
    if (to->anchoredPosition() != pos) to->setAnchoredPosition(pos);
    if (transform().localScale() != scale) transform().setLocalScale(scale);
}

void DimWhenDisabled::lateUpdate() {
    auto* button = gameObject().getComponent<engine::ui::Button>();
    auto* group = gameObject().getComponent<engine::ui::CanvasGroup>();
    if (!button || !group) return;
    // The group's alpha belongs to this behaviour: an enabled button is put back to 1 each frame,
    // over whatever else set it.
    const float alpha = button->interactable() ? 1.0f : disabledAlpha;
    if (group->alpha() != alpha) group->setAlpha(alpha);
}

}  // namespace Hoopy::Juice
