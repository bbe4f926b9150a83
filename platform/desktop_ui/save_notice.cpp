/*
 * Keeps a warning bar in step with the engine's storage trouble. Each Input stage compares the
 * trouble's generation with the last one handled, then shows, replaces or removes the bar when it
 * differs.
 */
#include "platform/desktop_ui/save_notice.h"

#include "engine/core/game_object.h"
#include "engine/io/storage_health.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "platform/desktop_ui/overlay.h"

namespace platform {

void SaveTroubleNotice::stage(engine::Stage stage) {
    if (stage != engine::Stage::Input) return;
    const engine::StorageTrouble trouble = engine::storageTrouble();
    // A scene change takes the bar with it: put it back while the trouble lasts.
    const bool gone = !_shown.empty() && !_notice.get();
    // The common case: same trouble and no bar lost, so nothing is rebuilt each frame.
    if (trouble.generation == _generation && !gone) return;
    _generation = trouble.generation;
    if (trouble.why.empty()) {
        hide();
    } else {
        show(trouble.why);
    }
}

// Clears the old bar first, so a new reason replaces it instead of stacking a second one.
void SaveTroubleNotice::show(const std::string& why) {
    hide();
    using namespace engine::ui;
    // Order 30002: above the share notice at 30001 and the overlays at 30000.
    Canvas& canvas = createCanvas(_world, "Save Notice", desktop_ui::kOverlaySortOrder + 2);
    RectTransform& root = *canvas.gameObject().getComponent<RectTransform>();
    // A notice, not a dialog: touches go through to the game.
    addGroup(root).blocksRaycasts = false;
    RectTransform& box = place(createChild(root, "Box"), {0.5f, 0.965f}, {0, 0}, {1040, 88});
    addImage(box, nullptr, {0.55f, 0.08f, 0.08f, 0.85f}).raycastTarget = false;
    _shown = kPrefix + why;
    Text& t = addText(stretch(createChild(box, "Text"), 16, 0, 16, 0), _shown, 34);
    t.raycastTarget = false;
    _notice.reset(&canvas.gameObject());
}

void SaveTroubleNotice::hide() {
    if (engine::GameObject* n = _notice.get()) n->destroy();
    _notice.reset();
    // An empty text means that no bar is wanted; left set, it would make stage() take the bar for
    // one lost in a scene change.
    _shown.clear();
}

}  // namespace platform
