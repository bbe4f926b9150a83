#pragma once

#include <string>

namespace engine::ui {
class CanvasGroup;
class RectTransform;
}  // namespace engine::ui

namespace Hoopy {
class HoopyScreen;
class PostUI;
class ReplayNotice;
class SButton;
}  // namespace Hoopy

namespace Hoopy::Scenes {

/// The challenges screen on the main menu layer: title, counter and bar, the numbered grid
/// (scrolling when it is longer than the screen), home and balls buttons, and the dialog.
engine::ui::CanvasGroup& buildChallengesScreen(engine::ui::RectTransform& menu,
                                               HoopyScreen& screen);

/// The panel after a challenge session, inside the post-session container.
void buildPostChallenge(engine::ui::RectTransform& parent, PostUI& post, ReplayNotice& notice);

/// Gives a challenges button its progress fill and its "new" marker.
void decorateChallengesButton(SButton& button, float diameter);

}  // namespace Hoopy::Scenes
