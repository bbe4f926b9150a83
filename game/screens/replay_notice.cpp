/*
 * Shows a timed one-line message and uses it to report how a replay save went. The button's
 * listener calls saveReplay, which gives the engine's replay saver a folder and a callback; the
 * callback calls show, and update then counts the message down. The time left in _left drives the
 * display, and disabling the object clears it.
 */
#include "game/screens/replay_notice.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/io/replay_saver.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "framework/storage/persisted_file.h"

namespace Hoopy {

namespace {
constexpr const char* kFolder = "replays";
const engine::Color kSaved = engine::Color::rgb8(0x2F, 0xC9, 0x74);
const engine::Color kFailed = engine::Color::rgb8(0xFF, 0x6A, 0x4D);
}  // namespace

void ReplayNotice::show(const std::string& message, engine::Color color) {
    // An answer that comes once its screen is gone is not news on the next one.
    if (!gameObject().activeInHierarchy()) return;
    _message = message;
    _left = showSeconds;
    if (_text) {
        _text->setText(message);
        _text->setColor(color);
    }
    if (_group) _group->setAlpha(1);
}

void ReplayNotice::awake() {
    // The time is tested so that a message already shown before awake runs is not blanked.
    if (_group && _left <= 0) _group->setAlpha(0);
}

void ReplayNotice::onDisable() {
    _left = 0;
    if (_group) _group->setAlpha(0);
}

void ReplayNotice::update() {
    if (_left <= 0) return;
    _left -= static_cast<float>(world().time().unscaledDeltaTime);
    // Opacity stays at 1 until fadeSeconds remain, then falls with the time: with the default 0.4,
    // 0.2 seconds left gives 0.5. The step that takes _left below zero is clamped to 0, and later
    // frames return early.
    if (_group) _group->setAlpha(std::clamp(_left / fadeSeconds, 0.0f, 1.0f));
}

std::string playerReplaysFolder() {
    const std::string& data = Brindle::Core::saveFolder();
    return data.empty() ? std::string() : data + "/" + kFolder;
}

void saveReplay(engine::World& world, ReplayNotice* notice) {
    engine::ReplaySaver& saver = world.system<engine::ReplaySaver>();
    const bool download = saver.downloads();
    // The saver may answer after the notice is destroyed, so the callback holds a weak reference
    // and drops the answer if it is gone.
    engine::Weak<ReplayNotice> weak(notice);
    saver.save(playerReplaysFolder(), [weak, download](bool ok, const std::string& fileOrError) {
        ReplayNotice* n = weak.get();
        if (!n) return;
        // The player hears the replay's name; where the folder lives is in the README. A
        // download is named as the browser keeps it, in the browser's own downloads.
        if (ok && download)
            n->show("Replay downloaded: " + std::filesystem::path(fileOrError).filename().string(),
                    kSaved);
        else if (ok)
            n->show("Replay saved: " + std::filesystem::path(fileOrError).stem().string(), kSaved);
        else
            n->show("Replay not saved: " + fileOrError, kFailed);
    });
}

void wireSaveReplay(engine::ui::Button& button, ReplayNotice& notice) {
    engine::Weak<ReplayNotice> weak(&notice);
    button.onClick.add([weak, &button] {
        if (ReplayNotice* n = weak.get()) saveReplay(button.gameObject().world(), n);
    });
}

}  // namespace Hoopy
