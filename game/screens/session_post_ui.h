#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui
namespace Brindle::Services {
class Ads;
class Analytics;
class Haptics;
class Leaderboards;
class Rater;
}  // namespace Brindle::Services

namespace Hoopy {

class HoopySession;
class PostUI;
class SButton;

/// The result screen of a plain session: score, best score and the stars collected; doubles
/// the stars for a rewarded video; retry, balls and challenges end the session (on press-down);
/// leaderboards, rating and sharing stay on it.
class SessionPostUI : public Brindle::Core::Object<PostUI> {
  public:
    static constexpr const char* kStarsFormat = "+{0}";
    static constexpr const char* kShareTitle = "Hoopland";
    static constexpr const char* kShareFormat =
        "HOOPY FIREE!\r\nI JUST Scored {0} on Hoopland!!\r\nPlay now\r\niPhones: {1}\r\nAndroid: "
        "{2}";

    ~SessionPostUI() override;

    // Set in the layout.
    engine::Weak<SButton> _retryButton, _ballsBtn, _challengesBtn;
    engine::Weak<engine::ui::Button> _leaderboardsBtn, _rateBtn, _shareBtn, _rvStarsButton;
    engine::Weak<engine::ui::Text> _scoreText, _highscoreText, _starsText;
    /// The balance shown on this screen: the stars won this game count into it while "+N" shows
    /// (they are stored when the screen is left).
    engine::Weak<engine::ui::Text> balanceText;
    static constexpr float kBalanceCountDelay = 0.3f;
    static constexpr float kBalanceCountDuration = 0.8f;
    engine::Color _textColor{1, 1, 1, 1};
    engine::Color _highscoreColor{1, 0.82f, 0.25f, 1};

    int rvStarsToEarn() const { return _rvStarsToEarn; }

    void InvalidateSessionStats();
    void InvalidateStarsCollected();
    void OnDoubleStarsPlacement();
    void onVideoReward(const std::string& placement);
    void Retry();
    void GotoCustomize();
    void GotoChallenges();
    void ShowLeaderboards();
    void Share();
    void Rate();
    void taptic();
    /// The text Share() hands to the share sheet, for the session's current score.
    std::string shareText() const;

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    Brindle::Services::Ads* _ads = nullptr;
    Brindle::Services::Analytics* _analytics = nullptr;
    Brindle::Services::Haptics* _haptics = nullptr;
    Brindle::Services::Leaderboards* _leaderboards = nullptr;
    Brindle::Services::Rater* _rater = nullptr;
    int _rvStarsToEarn = 0;
    int _balanceShown = -1;
    engine::RoutineId _balanceCo;
    void countBalance();
    engine::Routine countBalanceCo(int from, int to);
    engine::Weak<HoopySession> _session;
    bool _rewardSubscribed = false;
};

}  // namespace Hoopy
