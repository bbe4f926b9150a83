#pragma once

#include "engine/core/component.h"
#include "engine/core/tracked.h"

namespace engine::ui {

class RectTransform;

/// A weak handle used as a lookup cache: copying it gives an empty cache, so that a component
/// copied into another tree looks its neighbours up again instead of pointing at the original's.
template <class T>
class Cached : public Weak<T> {
  public:
    Cached() = default;
    Cached(const Cached&) : Weak<T>() {}
    Cached& operator=(const Cached&) {
        this->reset();
        return *this;
    }
    Cached& operator=(T* p) {
        this->reset(p);
        return *this;
    }
};

/// Base of the UI components: finds the RectTransform of its object and tells it about itself
/// when it wakes, so that layout, drawing and pointer routing reach it without searching.
class UIBehaviour : public Component {
  public:
    UIBehaviour() = default;
    UIBehaviour(const UIBehaviour& o) = default;

    /// The RectTransform on the same object, or null when there is none.
    RectTransform* rectTransform() const;

    void awake() override;

  private:
    mutable Cached<RectTransform> _rect;
};

}  // namespace engine::ui
