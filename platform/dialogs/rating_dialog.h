#pragma once

#include <string>
#include <vector>

namespace engine::ui {
class Button;
}

namespace platform {

/// The answers a rating dialog offers.
enum class RatingAnswer { Rate, Later, Never };

/// How the rating dialog is set up once.
struct RatingDialogSetup {
    std::string title;
    std::string message;
    /// The store page the rate button opens.
    std::string rateUrl;
    /// Use the system's own review prompt where there is one (iOS).
    bool systemReviewPrompt = false;
};

/// The texts of one showing. An empty button text leaves that button out.
struct RatingDialogTexts {
    std::string title;
    std::string message;
    std::string rateButton;
    std::string postponeButton;
    std::string rejectButton;
};

/// A dialog asking the player to rate the game.
class RatingDialog {
  public:
    virtual ~RatingDialog() = default;
    virtual void setup(const RatingDialogSetup& setup) = 0;
    virtual void setSystemReviewPrompt(bool enabled) = 0;
    /// Shows the dialog now, whatever conditions it keeps of its own.
    virtual void showNow(const RatingDialogTexts& texts) = 0;
    /// The button of an answer while the dialog is open and drawn in the game's own UI, so that
    /// a stand-in player can press it as a finger would; null otherwise (a system prompt, a
    /// closed dialog, an answer left out).
    virtual engine::ui::Button* answerButton(RatingAnswer) const { return nullptr; }
};

/// A rating dialog for tests: records the set-up and every showing.
class FakeRatingDialog final : public RatingDialog {
  public:
    void setup(const RatingDialogSetup& s) override {
        lastSetup = s;
        ++setupCount;
    }
    void setSystemReviewPrompt(bool enabled) override { systemReviewPrompt = enabled; }
    void showNow(const RatingDialogTexts& texts) override { shown.push_back(texts); }

    RatingDialogSetup lastSetup;
    int setupCount = 0;
    bool systemReviewPrompt = false;
    std::vector<RatingDialogTexts> shown;
};

}  // namespace platform
