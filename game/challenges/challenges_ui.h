#pragma once

#include <vector>

#include "engine/core/math.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine {
class GameObject;
}
namespace engine::ui {
class Button;
class CanvasGroup;
class Image;
class RectTransform;
class Slider;
class Text;
}  // namespace engine::ui
namespace Hoopy::Virtuals {
class BallChallenge;
class Challenge;
}  // namespace Hoopy::Virtuals

namespace Hoopy {

class HoopyGame;
class HoopyScreen;
class HoopySession;
class SButton;

class ChallengeDialog;

/// The challenges screen: the completion counter and its bar, and the grid of numbered items
/// of the catalogue's challenge list; home and balls buttons.
class ChallengesUI : public Brindle::Core::AppObject {
  public:
    static constexpr const char* kCountFormat = "{0}/{1} Challenges Completed";
    ~ChallengesUI() override;

    // Set in the layout.
    engine::Weak<engine::ui::Button> _homeButton, _ballsButton;
    engine::Weak<engine::ui::Text> _challengesCountText;
    engine::Weak<engine::ui::Slider> _challengesCountSlider;
    engine::Prefab _itemTemplate;
    engine::Weak<engine::ui::RectTransform> _challengesList;
    engine::Weak<ChallengeDialog> _challengeDialog;

    void SelectChallenge(const Virtuals::Challenge* challenge);
    void GotoHome();
    void GotoCustomize();
    void refreshCounter();
    const std::vector<const Virtuals::Challenge*>& challenges() const { return _challenges; }

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;
    void onDestroy() override;

  private:
    void buildGrid();
    std::vector<const Virtuals::Challenge*> _challenges;
    bool _subscribed = false;
};

/// One numbered item of the grid, coloured by difficulty; white with the coloured mark once
/// completed.
class ChallengeItem : public Brindle::Core::AppObject {
  public:
    ~ChallengeItem() override;

    // Set in the template.
    engine::Weak<engine::ui::Button> _button;
    engine::Weak<engine::ui::Image> _diffImage;
    engine::Weak<engine::ui::Text> _buttonText;
    engine::Color _easyColor{0.2f, 0.8f, 0.4f, 1}, _mediumColor{1, 0.6f, 0.1f, 1},
        _hardColor{1, 0.25f, 0.2f, 1};

    void SetChallenge(const Virtuals::Challenge* challenge, int index);
    void SelectChallenge();
    void Refresh();
    const Virtuals::Challenge* challenge() const { return _challenge; }
    engine::Color difficultyColor() const;

  protected:
    void preInitialize() override;
    void onActive() override;
    void onDeactive() override;

  private:
    int _index = 0;
    const Virtuals::Challenge* _challenge = nullptr;
    bool _subscribed = false;
};

/// What a challenge asks and pays; Start plays it, Close goes back to the grid.
class ChallengeDialog : public Brindle::Core::AppObject {
  public:
    static constexpr const char* kRewardFormat = "+{0}";
    /// Why a loss came, when the rule that lost it said nothing else: the countdown ran out.
    static constexpr const char* kTimeUpReason = "Time's up";

    // Set in the layout.
    engine::Weak<engine::ui::Text> _challengeTitle, _challengeDesc, challengeReward;
    engine::Weak<engine::ui::Button> _startButton, _closeButton;

    void SetChallenge(const Virtuals::Challenge* challenge);
    void Show();
    void StartChallenge();
    void CloseDialog();
    const Virtuals::Challenge* challenge() const { return _challenge; }

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    void fill();
    const Virtuals::Challenge* _challenge = nullptr;
};

/// The panel after a challenge session: "Success!" with OK, or "Failed" with Restart and Close.
class PostChallengeUI : public Brindle::Core::Object<HoopyScreen> {
  public:
    static constexpr const char* kLostText = "Failed";
    static constexpr const char* kWonText = "Success!";
    static constexpr const char* kRewardFormat = "+{0}";
    /// Why a loss came, when the rule that lost it said nothing else: the countdown ran out.
    static constexpr const char* kTimeUpReason = "Time's up";

    // Set in the layout.
    engine::Weak<engine::ui::Button> _okButton, _restartButton, _closeButton;
    engine::Weak<engine::ui::Text> _challengeStatusText, _challengeNameText, _challengeRewardText;
    /// What the reward line sits in (shown after a win).
    engine::Weak<engine::GameObject> rewardRow;
    /// Why the challenge was lost (shown after a loss).
    engine::Weak<engine::ui::Text> lostReasonText;

    void restart();
    void close();
    const Virtuals::BallChallenge* challenge() const { return _challenge; }

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    const Virtuals::BallChallenge* _challenge = nullptr;
    engine::Weak<HoopyGame> _game;
    engine::Weak<HoopySession> _session;
};

/// The challenges button's decoration: a fill that rises with the share of finished challenges
/// and a "new" marker when more are finished than it last saw.
class ChallengesButton : public Brindle::Core::Object<HoopyGame> {
  public:
    static constexpr double kInvalidateDelay = 0.2;

    // Set in the layout.
    float _minMaskSize = 0, _maxMaskSize = 0;
    engine::Weak<engine::ui::RectTransform> _mask;
    engine::Weak<engine::GameObject> _newObj;

    void invalidate();
    void hideNew();
    int finishedCount() const;
    int lastFinishedChallengesCount() const { return _lastFinishedChallengesCount; }

  protected:
    void preInitialize() override;
    void onActive() override;

  private:
    std::vector<const Virtuals::BallChallenge*> _challenges;
    engine::Weak<SButton> _button;
    int _lastFinishedChallengesCount = 0;
};

}  // namespace Hoopy
