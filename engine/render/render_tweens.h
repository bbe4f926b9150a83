#pragma once

#include <concepts>

#include "engine/core/tracked.h"
#include "engine/render/tintable.h"
#include "engine/tween/tween.h"

namespace engine::tween {

/// Tweens the alpha of `tintable`'s colour (the other channels stay free for other tweens or
/// code). `owner` is the tween's target: the tween dies with it and killAll(owner) stops it.
Tween fade(Tracked& owner, Tintable& tintable, float alpha, float duration);
/// Tweens the whole colour, alpha included.
Tween color(Tracked& owner, Tintable& tintable, Color end, float duration);

/// The same for a component that is its own colour (sprite renderers, UI images and texts); the
/// component is the target.
template <class T>
requires std::derived_from<T, Tracked> && std::derived_from<T, Tintable> Tween
fade(T& target, float alpha, float duration) {
    return fade(static_cast<Tracked&>(target), static_cast<Tintable&>(target), alpha, duration);
}
template <class T>
requires std::derived_from<T, Tracked> && std::derived_from<T, Tintable> Tween
color(T& target, Color end, float duration) {
    return color(static_cast<Tracked&>(target), static_cast<Tintable&>(target), end, duration);
}

}  // namespace engine::tween
