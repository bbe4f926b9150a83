/*
 * Wraps a Tintable's colour in the getter and setter a tween needs; both hold a bare pointer, so
 * the tintable must outlive the tween.
 */
#include "engine/render/render_tweens.h"

namespace engine::tween {

Tween fade(Tracked& owner, Tintable& tintable, float alpha, float duration) {
    Tintable* t = &tintable;
    return to<float>(
        owner, [t] { return t->color().a; },
        [t](float a) {
            // Reads the colour afresh so that only alpha is overwritten.
            Color c = t->color();
            c.a = a;
            t->setColor(c);
        },
        alpha, duration);
}

Tween color(Tracked& owner, Tintable& tintable, Color end, float duration) {
    Tintable* t = &tintable;
    return to<Color>(
        owner, [t] { return t->color(); }, [t](Color c) { t->setColor(c); }, end, duration);
}

}  // namespace engine::tween
