#pragma once

#include <string>

namespace Hoopy {

/// Keys of a session's configuration (the map a session is started with). A normal game starts
/// with an empty configuration, so every key reads as absent: countdown on, its length following
/// the score, refreshed at every score, a ball, heading right.
///
/// The keys are strings held once, so that per-frame reads build no temporary strings.
struct HoopyConfig {
    /// string: play this catalogue ball instead of the slot's.
    static inline const std::string BallVirtual = "ball_virtual";
    /// Challenge: the challenge being played.
    static inline const std::string Challenge = "challenge";
    /// flag (absent = set): show the in-session HUD.
    static inline const std::string SessionUIEnabled = "session_ui_enabled";
    /// flag (absent = set): run the countdown.
    static inline const std::string SessionUITimerEnabled = "session_ui_timer_enabled";
    /// float seconds (absent = -1): a fixed countdown length when above 0.
    static inline const std::string SessionUITimerDuration = "session_ui_timer_duration";
    /// flag (absent = set): restart a running countdown at every score; also allows the rescue.
    static inline const std::string RefreshTimerOnScore = "refresh_timer_on_score";
    /// flag (absent = not set): the session has no ball.
    static inline const std::string NoBall = "no_ball";
    /// bool (absent = false): the ball starts heading left.
    static inline const std::string InverseBallDirection = "inverse_ball_direction";
    /// float (absent = the basket's own offset): horizontal offset of an entered basket.
    static inline const std::string BasketMinX = "basket_min_x";
};

/// Keys of a session's instance map (created fresh at every start and reset).
struct HoopyInstance {
    static inline const std::string Ball = "ball";
    static inline const std::string Challenge = "challenge";
    static inline const std::string ChallengeSuccess = "challenge_success";
    /// Why a challenge was lost, as its result panel tells it (absent: no rule said).
    static inline const std::string LostReason = "lost_reason";
    static inline const std::string TimedOut = "timed_out";
    static inline const std::string Combo = "score_multiplier";
    static inline const std::string Score = "score";
    static inline const std::string BasketScored = "basket_scored";
    static inline const std::string Lost = "lost";
    static inline const std::string Revives = "revives";
    static inline const std::string StarsCollected = "stars_collected";
    static inline const std::string InterruptedFinish = "interrupted_finish";
    static inline const std::string TotalComboBaskets = "total_combos";
    static inline const std::string TotalBuzzKillers = "total_buzzkillers";
    static inline const std::string BestConsecutiveComboBaskets = "best_consecutive_combo_baskets";
    static inline const std::string ConsecutiveComboBaskets = "consecutive_combo_baskets";
    static inline const std::string PerfectBaskets = "perfect_baskets";
    // Set by the session framework itself.
    static inline const std::string Started = "started";
    static inline const std::string Paused = "paused";
    static inline const std::string Finished = "finished";
};

}  // namespace Hoopy
