/*
 * Writes one fixed line to the engine's info log for each followed transition, without reading the
 * session's map.
 */
#include "framework/game/log_hook.h"

#include "engine/core/log.h"

namespace Brindle::Game {

void LogHook::sessionStart(const Core::MapRef&) {
    engine::log::info("sessionStart");
}
void LogHook::sessionFinish(const Core::MapRef&) {
    engine::log::info("sessionFinish");
}
void LogHook::sessionPause(const Core::MapRef&) {
    engine::log::info("sessionPause");
}

}  // namespace Brindle::Game
