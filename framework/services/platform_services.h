#pragma once

#include <memory>

#include "engine/core/world.h"

namespace platform {
class AdNetwork;
class EngineAnalytics;
class SocialAppEvents;
class AppAnalytics;
class Attribution;
class GameServices;
class HapticDevice;
class RemoteConfigService;
class RatingDialog;
class ShareSheet;
class UrlOpener;
class WebRequests;
}  // namespace platform

namespace Brindle::Services {

/// The one registry of the outside services of a run (remote configuration, ad network,
/// analytics, game services, haptics, dialogs, links, web requests), owned by the world and
/// destroyed after its objects. The boot installs the desktop implementations or the fakes
/// (installDesktopServices / installFakeServices); the app-wide services find theirs here. A
/// service that is not installed reads as null, and its users then do nothing.
class PlatformServices : public engine::System {
  public:
    explicit PlatformServices(engine::World& world);
    ~PlatformServices() override;

    /// The world's registry (created empty on first use).
    static PlatformServices& of(engine::World& world) { return world.system<PlatformServices>(); }

    platform::RemoteConfigService* remoteConfig() const { return _remoteConfig.get(); }
    platform::AdNetwork* adNetwork() const { return _adNetwork.get(); }
    platform::EngineAnalytics* engineAnalytics() const { return _engineAnalytics.get(); }
    platform::SocialAppEvents* socialAppEvents() const { return _socialAppEvents.get(); }
    platform::AppAnalytics* appAnalytics() const { return _appAnalytics.get(); }
    platform::Attribution* attribution() const { return _attribution.get(); }
    platform::GameServices* gameServices() const { return _gameServices.get(); }
    platform::HapticDevice* hapticDevice() const { return _hapticDevice.get(); }
    platform::RatingDialog* ratingDialog() const { return _ratingDialog.get(); }
    platform::ShareSheet* shareSheet() const { return _shareSheet.get(); }
    platform::UrlOpener* urlOpener() const { return _urlOpener.get(); }
    platform::WebRequests* webRequests() const { return _webRequests.get(); }

    // Installing replaces what was there. Install before the application root boots: services
    // take their outside service when they set themselves up.
    void setRemoteConfig(std::unique_ptr<platform::RemoteConfigService> s);
    void setAdNetwork(std::unique_ptr<platform::AdNetwork> s);
    void setEngineAnalytics(std::unique_ptr<platform::EngineAnalytics> s);
    void setSocialAppEvents(std::unique_ptr<platform::SocialAppEvents> s);
    void setAppAnalytics(std::unique_ptr<platform::AppAnalytics> s);
    void setAttribution(std::unique_ptr<platform::Attribution> s);
    void setGameServices(std::unique_ptr<platform::GameServices> s);
    void setHapticDevice(std::unique_ptr<platform::HapticDevice> s);
    void setRatingDialog(std::unique_ptr<platform::RatingDialog> s);
    void setShareSheet(std::unique_ptr<platform::ShareSheet> s);
    void setUrlOpener(std::unique_ptr<platform::UrlOpener> s);
    void setWebRequests(std::unique_ptr<platform::WebRequests> s);

  private:
    std::unique_ptr<platform::RemoteConfigService> _remoteConfig;
    std::unique_ptr<platform::AdNetwork> _adNetwork;
    std::unique_ptr<platform::EngineAnalytics> _engineAnalytics;
    std::unique_ptr<platform::SocialAppEvents> _socialAppEvents;
    std::unique_ptr<platform::AppAnalytics> _appAnalytics;
    std::unique_ptr<platform::Attribution> _attribution;
    std::unique_ptr<platform::GameServices> _gameServices;
    std::unique_ptr<platform::HapticDevice> _hapticDevice;
    std::unique_ptr<platform::RatingDialog> _ratingDialog;
    std::unique_ptr<platform::ShareSheet> _shareSheet;
    std::unique_ptr<platform::UrlOpener> _urlOpener;
    std::unique_ptr<platform::WebRequests> _webRequests;
};

}  // namespace Brindle::Services
