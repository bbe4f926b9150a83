#pragma once

#include "engine/core/prefab.h"

namespace Hoopy::Scenes {

/// The runner a challenge session creates below itself: the runner and its display layer over
/// the play field.
engine::Prefab challengeRunnerTemplate();

/// Makes the behaviour and screen templates known by the names the catalogue gives them (each
/// kind's rule object and display, the spike layouts, the hanging ball).
void registerChallengeTemplates();

}  // namespace Hoopy::Scenes
