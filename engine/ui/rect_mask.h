#pragma once

#include "engine/ui/ui_behaviour.h"

namespace engine::ui {

/// Clips the object's children to its rectangle (the axis-aligned bounds of its corners on
/// screen), for drawing and for the pointer alike. The object's own graphic is not clipped.
class RectMask : public Cloneable<RectMask, UIBehaviour> {};

}  // namespace engine::ui
