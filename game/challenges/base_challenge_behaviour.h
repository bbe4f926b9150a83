#pragma once

#include "framework/core/map.h"
#include "framework/core/object.h"
#include "game/challenges/hoopy_challenge.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/play/score_info.h"

namespace Hoopy::Challenges {

/// Base of every rule object and progress display of a challenge kind: it knows the runner, the
/// session and the running challenge as its own kind `T`, starts once, and hears every basket
/// the session scores while it is active.
template <class T>
class BaseChallengeBehaviour : public Brindle::Core::Object<HoopyChallenge> {
  public:
    HoopyChallenge* hoopyChallenge() const { return _runner.get(); }
    HoopySession* session() const { return _session.get(); }
    const T* challenge() const { return _challenge; }

  protected:
    virtual void onStart() {}
    virtual void onScore(const ScoreInfo&) {}

    void Success() {
        if (HoopyChallenge* r = _runner.get()) r->NotifySuccess();
    }
    /// Loses the session; `reason` is what the result panel tells the player.
    void Lose(const char* reason = nullptr) {
        HoopySession* s = _session.get();
        if (!s) return;
        if (reason && !s->Instance()->has(HoopyInstance::Lost) &&
            !s->Instance()->template get<bool>(HoopyInstance::ChallengeSuccess, false))
            s->Instance()->put(HoopyInstance::LostReason, std::string(reason));
        s->NotifyLose();
    }
    /// A counter of the session's instance map (absent = 0).
    int instanceInt(const std::string& key) const {
        HoopySession* s = _session.get();
        return s ? s->Instance()->template get<int>(key, 0) : 0;
    }

    void initialize() override {
        _runner.reset(getParent());
        if (HoopyChallenge* r = _runner.get()) {
            _session.reset(r->Session());
            _challenge = dynamic_cast<const T*>(r->challenge());
        }
        if (HoopySession* s = _session.get())
            if (auto* c = s->Instance()->template get<Virtuals::Challenge*>(
                    HoopyInstance::Challenge, nullptr))
                _challenge = dynamic_cast<const T*>(c);
        if (_challenge) onStart();
    }
    void onActive() override {
        if (HoopySession* s = _session.get(); s && !_subscribed) {
            s->onScore.add(this, &BaseChallengeBehaviour::handleScore);
            _subscribed = true;
        }
    }
    void onDeactive() override { unsubscribe(); }
    void onDestroy() override { unsubscribe(); }

  private:
    void handleScore(const ScoreInfo& info) {
        if (_challenge) onScore(info);
    }
    void unsubscribe() {
        if (HoopySession* s = _session.get(); s && _subscribed)
            s->onScore.remove(this, &BaseChallengeBehaviour::handleScore);
        _subscribed = false;
    }

    engine::Weak<HoopyChallenge> _runner;
    engine::Weak<HoopySession> _session;
    const T* _challenge = nullptr;
    bool _subscribed = false;
};

}  // namespace Hoopy::Challenges
