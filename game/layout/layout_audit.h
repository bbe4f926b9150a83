#pragma once

// What a player would see as a broken layout, found from the UI trees alone: visible texts and
// images that run into each other, anything the screen's edge cuts, a label the focus ring
// crosses.
//
// What may overlap (everything else may not):
// - an object and anything below it in the tree: a label inside its button, a child inside its
//   panel;
// - decoration: a full-screen image (a backdrop, dim, flash or fader), soft art that only
//   trails its owner (objects named "...Shadow" or "...Glow"), and objects tagged
//   kDecorationTag (reward stars and coins flying across the screen);
// - a text or button lying wholly on plain art drawn before it (a label or button on a card);
// - a text on an opaque panel over plain art (no text, no button) drawn before the panel: the
//   panel hides the art;
// - toasts (kToastTag) cover what is under them;
// - layers: a full-screen backdrop that catches touches (a dialog's dim) covers what was drawn
//   before it; only what is drawn after it is compared, among itself.
// Texts must sit inside the panel they are drawn on (the nearest sliced image above them), and
// a truncating text must not be cut. Objects wholly outside the screen are not seen and not
// reported (panels waiting to slide in); those the edge cuts are, unless they sweep across it
// (kSweepTag).

#include <string>
#include <vector>

#include "engine/core/math.h"

namespace engine {
class World;
}

namespace Hoopy::Layout {

/// The tag of objects that may fly over anything (and their children).
inline constexpr const char* kDecorationTag = "decoration";
/// The tag of a toast: a line on an opaque box that shows for a few seconds over the screen.
/// Like a dialog it covers what lies under it; it is checked on its own (on the screen, its text
/// on its box).
inline constexpr const char* kToastTag = "toast";
/// The tag of words that sweep across the screen (the cheer of a basket): they may cross its
/// edges as they come and go; they may still overlap nothing.
inline constexpr const char* kSweepTag = "sweep";

struct Finding {
    enum class Kind { Overlap, OffScreen };
    Kind kind;
    std::string what;  // names both objects (paths below their canvas) and the place
};

struct AuditOptions {
    /// Pixels two boxes may share before they count as overlapping (anti-aliased edges).
    float tolerance = 1.5f;
};

/// Looks at every enabled canvas of the world as its last layout left it (draw a frame first:
/// texts are measured by their renderings). The focus ring counts when it is shown.
std::vector<Finding> audit(engine::World& world, const AuditOptions& options = {});

}  // namespace Hoopy::Layout
