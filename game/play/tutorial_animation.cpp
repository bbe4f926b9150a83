/*
 * Plays a one-shot tap hint in which a circle grows and fades out over one second while a text
 * dips and returns. preInitialize records the resting scale and position, and every replay started
 * by onActive begins from them.
 */
#include "game/play/tutorial_animation.h"

#include "engine/core/game_object.h"
#include "engine/render/render_tweens.h"
#include "engine/render/sprite_renderer.h"
#include "engine/tween/tween.h"

namespace Hoopy {

namespace tween = engine::tween;

void TutorialAnimation::preInitialize() {
    if (_renderer) {
        _radiusTransform = &_renderer->gameObject();
        _initialScale = _radiusTransform->transform().localScale();
    }
    if (_textTransform) _initialTextPosition = _textTransform->transform().localPosition();
}

void TutorialAnimation::animate() {
    // Tweens of an earlier play go first, or they would keep writing over the colour, scale and
    // position reset below.
    if (_renderer) tween::killAll(*_renderer);
    if (_radiusTransform) tween::killAll(*_radiusTransform);
    if (_textTransform) tween::killAll(*_textTransform);
    if (_renderer && _radiusTransform) {
        _renderer->setColor(engine::Color::white());
        _radiusTransform->transform().setLocalScale(_initialScale);
        tween::fade(*_renderer, 0.0f, 1.0f);
        tween::scale(*_radiusTransform, 2.7f, 1.0f);
    }
    if (_textTransform) {
        _textTransform->transform().setLocalPosition(_initialTextPosition);
        const engine::Vec3 down = _initialTextPosition - engine::Vec3{0, 0.1f, 0};
        tween::localMove(*_textTransform, down, 0.125f).setDelay(0.5f);
        tween::localMove(*_textTransform, _initialTextPosition, 0.125f).setDelay(0.6125f);
    }
}

void TutorialAnimation::onActive() {
    animate();
}

void TutorialAnimation::onDeactive() {
    // The targets are raw pointers and may already be destroyed by now, so alive() is asked before
    // touching them.
    if (_renderer && _renderer->alive()) tween::killAll(*_renderer);
    if (_radiusTransform && _radiusTransform->alive()) tween::killAll(*_radiusTransform);
}

}  // namespace Hoopy
