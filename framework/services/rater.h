#pragma once

#include <functional>

#include "framework/core/services.h"

namespace Brindle::Services {

/// Asks the player to rate the game: once by itself, when the tenth game has ended, and
/// whenever show() is called (the post-session rate button).
class Rater : public Core::Service {
  public:
    static constexpr const char* Title = "Enjoy Playing?";
    static constexpr const char* Message = "Rate us!";
    static constexpr const char* kRateButton = "Rate";
    static constexpr const char* kLaterButton = "Later";
    /// The toggle that keeps the automatic prompt to one showing in the program's life.
    static constexpr const char* kTenGamesShownToggle = "rater_10gamesrate_showed";
    static constexpr int kGamesBeforePrompt = 10;

    /// The rating prompt, now.
    void show();
    /// After every change of a stat: the automatic prompt at the tenth game.
    void StatsOnOnUpdate();

    /// When the automatic prompt may open (the game holds it while the player is busy, e.g. on
    /// a revive offer); without a gate it opens at once.
    void setPromptGate(std::function<bool()> gate) { _gate = std::move(gate); }
    /// Opens a held automatic prompt when the gate allows it now.
    void showPending();
    bool pending() const { return _pending; }

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onLoaded();
    bool _subscribed = false;
    bool _pending = false;
    std::function<bool()> _gate;
};

}  // namespace Brindle::Services
