#pragma once

#include "engine/core/text_rules.h"

#include <string_view>

namespace Hoopy::Constants {

/// Keys of the currencies storage.
struct Currencies {
    static constexpr const char* Stars = "stars";
    static constexpr const char* FreeGiftAmount = "free_gift_amount";
};

/// Keys of the slots storage.
struct Slots {
    static constexpr const char* Ball = "ball";
};

/// Keys of the stats storage (missions may name any stats key, these and others).
struct Stats {
    static constexpr const char* UniqueBallsPlayed = "unique_balls_played";
    static constexpr const char* Highscore = "highscore";
    static constexpr const char* TotalComboBaskets = "total_combo_baskets";
    static constexpr const char* TotalBuzzKillers = "total_buzzkillers";
    static constexpr const char* TotalScores = "total_scores";
    static constexpr const char* BallBounces = "ball_bounces";
    static constexpr const char* ConsecutiveComboBaskets = "consecutive_combo_baskets";
    static constexpr const char* GamesPlayed = "games_played";
    static constexpr const char* ConsecutiveDays = "consecutive_days";
    static constexpr const char* UniqueDailyLogins = "unique_daily_logins";
    static constexpr const char* LastDailyTime = "last_daily_time";
    // Written by the session and the rewarded video, without a name of their own elsewhere.
    static constexpr const char* TotalRevives = "total_revives";
    static constexpr const char* TotalRvShown = "total_rv_shown";
    /// What "highscore" counts as while none is stored: a game has to score more than one point
    /// to set a best. The session, the result screen and home all read it so, and so agree.
    static constexpr float NoHighscore = 1.0f;
};

/// Preference keys of the player's settings.
struct Settings {
    static constexpr const char* SfxEnabled = "sfx_enabled";
    static constexpr const char* BgEnabled = "bg_enabled";
    static constexpr const char* HapticsEnabled = "haptics_enabled";
    /// No camera or timer shakes, no full-screen flashes, fewer particles (off unless chosen).
    static constexpr const char* ReducedMotionEnabled = "reduced_motion_enabled";
    /// The share of particles emitted with reduced motion.
    static constexpr float ReducedMotionParticles = 0.35f;
};

/// Rewarded-video placement names.
struct Placements {
    static constexpr const char* VideoSessionRevive = "video_session_revive";
    static constexpr const char* VideoPostSessionStars = "video_post_session_stars";
    static constexpr const char* VideoShopStars = "video_shop_stars";
    static constexpr const char* VideoChallengesStars = "video_challenges_stars";
    static constexpr const char* VideoShopBallsTry = "video_shop_balls_try";
    static constexpr const char* VideoShopStarballsStars = "video_shop_starballs_stars";
    static constexpr const char* VideoShoppingStars = "video_shopping_stars";
};

/// Ordinal comparison ignoring the letter case of A-Z (placement names, mission ids).
using engine::equalsIgnoreCase;

}  // namespace Hoopy::Constants
