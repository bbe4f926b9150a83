#pragma once

#include "engine/core/math.h"

namespace engine {

/// What the event pump needs from whatever presents into the window: its sizes (to map pointers
/// and follow resizes) and a way to forget device textures after a device reset.
class WindowView {
  public:
    virtual ~WindowView() = default;
    /// Re-reads the drawable size in pixels; call after every window event.
    virtual Vec2 refreshOutputSize() = 0;
    /// Window size in points (equal to the output without high density).
    virtual Vec2 windowSize() const = 0;
    virtual void invalidateTextures() {}
    /// Keep the next presented frame readable through readPixels (GPU windows cannot read
    /// presented frames back; software frames always can).
    virtual void captureNextFrame() {}
};

}  // namespace engine
