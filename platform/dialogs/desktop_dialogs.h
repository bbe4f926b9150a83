#pragma once

#include <functional>
#include <string>

#include "engine/core/tracked.h"
#include "platform/dialogs/rating_dialog.h"
#include "platform/dialogs/share_sheet.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace platform {

class UrlOpener;

/// The desktop's rating dialog: an in-game panel with the title, the message and its buttons;
/// the rate button opens the store link through the link opener, every button closes it.
class DesktopRatingDialog final : public RatingDialog {
  public:
    /// Said in a toast when the store page cannot be opened.
    static constexpr const char* kRateFailed = "Could not open the store page";
    static constexpr float kFailedSeconds = 2.5f;

    DesktopRatingDialog(engine::World& world, UrlOpener& opener);
    ~DesktopRatingDialog() override;

    void setup(const RatingDialogSetup& setup) override { _setup = setup; }
    void setSystemReviewPrompt(bool enabled) override { _setup.systemReviewPrompt = enabled; }
    /// Shows the dialog; one that is already open stays as it is.
    void showNow(const RatingDialogTexts& texts) override;
    engine::ui::Button* answerButton(RatingAnswer answer) const override;

    /// The dialog while it is open; null otherwise.
    engine::GameObject* dialog() const { return _dialog.get(); }
    const RatingDialogSetup& currentSetup() const { return _setup; }

  private:
    engine::World& _world;
    UrlOpener& _opener;
    RatingDialogSetup _setup;
    engine::Weak<engine::GameObject> _dialog;
};

/// The desktop's share sheet: copies the text to the clipboard (the system's when there is a
/// video subsystem, else one kept here) and shows a short notice.
class DesktopShareSheet final : public ShareSheet {
  public:
    static constexpr const char* kNotice = "Copied to the clipboard";
    static constexpr float kNoticeSeconds = 2.0f;

    explicit DesktopShareSheet(engine::World& world);
    ~DesktopShareSheet() override;
    void share(const std::string& text, const std::string& subject) override;

    /// What the last share copied.
    const std::string& clipboard() const { return _clipboard; }
    /// The notice while it is shown; null otherwise.
    engine::GameObject* notice() const { return _notice.get(); }

  private:
    engine::World& _world;
    std::string _clipboard;
    engine::Weak<engine::GameObject> _notice;
};

}  // namespace platform
