#pragma once

namespace engine {
class World;
}

/// Puts the browser's haptics and share sheet in place of the desktop's.
void installBrowserServices(engine::World& world);
