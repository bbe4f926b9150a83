#pragma once

#include <functional>
#include <string>
#include <typeinfo>

#include "engine/core/world.h"
#include "engine/render/sprite.h"
#include "platform/ads/desktop_ad_network.h"
#include "platform/analytics/analytics_services.h"
#include "platform/analytics/fake_analytics.h"

namespace Brindle::Core {
struct AppSettings;
}
namespace platform {
class FakeAdNetwork;
class FakeGameServices;
class FakeHapticDevice;
class FakeRatingDialog;
class FakeShareSheet;
class FakeUrlOpener;
class FakeWebRequests;
class FakeRemoteConfig;
}  // namespace platform

namespace Brindle::Services {

/// What the desktop implementations take from the settings.
///   "ads": {"videoAvailable": true, "videoSeconds": 5, "closeEarlyForfeitsReward": true}
///   "analytics": {"deferredDeepLink": {"campaign_id": "...", ...}}
struct DesktopServicesSettings {
    platform::DesktopAdOptions ads;
    platform::DeepLinkData deferredDeepLink;

    /// A value of the wrong type or out of range is reported as a warning naming the file and the
    /// field, and its default is kept; a deep-link entry that is not a string is left out.
    static DesktopServicesSettings read(const Core::AppSettings& settings);
};

/// Installs every desktop implementation into the world's PlatformServices: the remote
/// configuration over HTTP (from `remoteConfigUrl`, else the settings' "remoteConfigUrl", else
/// none; its cache in the save folder), the video overlay ad network, the analytics sink
/// (analytics.jsonl in the save folder, Core::saveFolder()), the local game services and
/// leaderboard file, the haptics that have none, the rating dialog and share notice, the SDL link
/// opener and the build's web requests (libcurl; the page's fetch in the browser). Call it before
/// the boot scene loads.
///
/// The game services are the online leaderboard (platform/game_services/online_game_services.h)
/// when `leaderboardUrl`, else the settings' "leaderboardUrl", names a service and `online` allows
/// it (replays and recordings play without one); the local board otherwise.
void installDesktopServices(engine::World& world, const Core::AppSettings& settings,
                            const std::string& remoteConfigUrl = {},
                            const std::string& leaderboardUrl = {}, bool online = true);

/// The look of the panels the desktop's services draw over the game (rating dialog, leaderboards,
/// notices): the game's own nine-sliced panel and button pictures, so they sit with its screens,
/// and its notice look for their toasts (the share notice), so they look like the game's own.
struct DesktopPanelLook {
    engine::SpritePtr panel;
    engine::SpritePtr button;
    engine::SpritePtr notice;
    engine::Color noticeTint{0, 0, 0, 0.8f};
    float noticeTextSize = 48;
    engine::Vec2 noticeSize{760, 110};
    float noticeBottom = 77;
};
/// Services of other platforms draw nothing of their own and are not touched.
void styleDesktopPanels(const DesktopPanelLook& look);

/// A short line in the notices' look at the bottom of the screen, removed after `seconds` of real
/// time; letting every touch through.
void showNotice(engine::World& world, const std::string& name, const std::string& text,
                float seconds);

/// The fakes installFakeServices put into a world, for tests to script and inspect.
class FakePlatform : public engine::System {
  public:
    explicit FakePlatform(engine::World&) {}

    platform::AnalyticsJournal journal;
    platform::FakeRemoteConfig* remoteConfig = nullptr;
    platform::FakeAdNetwork* adNetwork = nullptr;
    platform::FakeEngineAnalytics* engineAnalytics = nullptr;
    platform::FakeSocialAppEvents* socialAppEvents = nullptr;
    platform::FakeAppAnalytics* appAnalytics = nullptr;
    platform::FakeAttribution* attribution = nullptr;
    platform::FakeGameServices* gameServices = nullptr;
    platform::FakeHapticDevice* hapticDevice = nullptr;
    platform::FakeRatingDialog* ratingDialog = nullptr;
    platform::FakeShareSheet* shareSheet = nullptr;
    platform::FakeUrlOpener* urlOpener = nullptr;
    platform::FakeWebRequests* webRequests = nullptr;

    /// Each fake with its type (for harnesses that look fakes up by type).
    void forEach(const std::function<void(const std::type_info&, void*)>& fn) const;
};

/// Installs a fake for every outside service into the world's PlatformServices (replacing what
/// was there) and answers them. The fakes live as long as the world.
FakePlatform& installFakeServices(engine::World& world);

}  // namespace Brindle::Services
