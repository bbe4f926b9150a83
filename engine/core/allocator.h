#pragma once

namespace engine {

/// Fixes the C allocator's threshold for serving a block from its own mapping, so that large
/// blocks (video frames, image buffers, encoder buffers) go back to the system when freed. Call
/// once at start, before other threads exist. Does nothing where the allocator has no such knob.
void tuneAllocator();

}  // namespace engine
