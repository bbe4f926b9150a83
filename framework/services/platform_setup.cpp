/*
 * Fills the world's service registry, either with the desktop implementations or with fakes. For
 * the desktop, the settings document is first read into plain values, where a bad entry costs only
 * itself, and these then shape the services as they are built. Game services come in an online and
 * a local form, chosen by the online flag and the board's address. For the fakes, the registry
 * owns each object while FakePlatform keeps a typed pointer to it, so that callers can reach the
 * fake behind the interface.
 */
#include "framework/services/platform_setup.h"

#include "platform/game_services/online_game_services.h"

#include <memory>

#include "engine/core/log.h"
#include "framework/core/app_settings.h"
#include "framework/services/platform_services.h"
#include "framework/storage/persisted_file.h"
#include "framework/virtuals/catalogue.h"
#include "platform/ads/fake_ad_network.h"
#include "platform/analytics/desktop_analytics.h"
#include "platform/desktop_ui/overlay.h"
#include "platform/desktop_ui/save_notice.h"
#include "platform/dialogs/desktop_dialogs.h"
#include "platform/game_services/desktop_game_services.h"
#include "platform/game_services/fake_game_services.h"
#include "platform/haptics/haptic_device.h"
#include "platform/remote_config/fake_remote_config.h"
#include "platform/remote_config/http_remote_config.h"
#include "platform/web/url_opener.h"
#include "platform/web/web_requests.h"

namespace Brindle::Services {
namespace {

/// Runs one read; a bad value is a warning and leaves the default.
template <class Fn>
void readSetting(Fn&& fn) {
    // Only catalogue errors are caught; anything else passes through to the caller. The default
    // survives because the readers assign their target after the read has succeeded.
    try {
        fn();
    } catch (const Virtuals::CatalogueError& e) {
        engine::log::warning(std::string(e.what()) + "; the default is kept");
    }
}

}  // namespace

DesktopServicesSettings DesktopServicesSettings::read(const Core::AppSettings& settings) {
    DesktopServicesSettings out;
    // With no settings document, every value keeps its built-in default.
    if (!settings.document) return out;
    const Virtuals::ItemReader root = settings.document->root();
    // The calls are nested on purpose. The outer one covers an "ads" entry that cannot be read as
    // an object; each inner one covers a single field, so a videoSeconds of 200 is reported and
    // closeEarlyForfeitsReward is still read.
    readSetting([&] {
        if (!root.has("ads")) return;
        const Virtuals::ItemReader ads = root.object("ads");
        readSetting([&] {
            out.ads.videoAvailable = ads.boolean("videoAvailable", out.ads.videoAvailable);
        });
        readSetting([&] {
            const float s = ads.number("videoSeconds", out.ads.videoSeconds);
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. The bounds 0.5 and 120 themselves pass.
            if (!(s >= 0.5f && s <= 120))
                ads.fail("videoSeconds", "must lie between 0.5 and 120 seconds");
            out.ads.videoSeconds = s;
        });
        readSetting([&] {
            out.ads.closeEarlyForfeitsReward =
                ads.boolean("closeEarlyForfeitsReward", out.ads.closeEarlyForfeitsReward);
        });
    });
    readSetting([&] {
        if (!root.has("analytics")) return;
        const Virtuals::ItemReader analytics = root.object("analytics");
        if (!analytics.has("deferredDeepLink")) return;
        const Virtuals::ItemReader link = analytics.object("deferredDeepLink");
        // Each key has its own try block, so one entry that is not text is dropped with a warning
        // and the others are kept.
        for (const std::string& key : link.keys()) {
            try {
                // Since C++17 the right side of an assignment is evaluated first, so a read that
                // throws does not leave an empty entry under the key.
                out.deferredDeepLink[key] = link.string(key);
            } catch (const Virtuals::CatalogueError& e) {
                engine::log::warning(std::string(e.what()) + "; the entry is ignored");
            }
        }
    });
    return out;
}

// Copies the look field by field into the platform's own style type; a field added to
// DesktopPanelLook reaches the panels only once it is copied here as well.
void styleDesktopPanels(const DesktopPanelLook& look) {
    platform::desktop_ui::Style style;
    style.panel = look.panel;
    style.button = look.button;
    style.notice = look.notice;
    style.noticeTint = look.noticeTint;
    style.noticeTextSize = look.noticeTextSize;
    style.noticeSize = look.noticeSize;
    style.noticeBottom = look.noticeBottom;
    platform::desktop_ui::setStyle(std::move(style));
}

void showNotice(engine::World& world, const std::string& name, const std::string& text,
                float seconds) {
    platform::desktop_ui::showToast(world, name, text, seconds);
}

// The order matters in two places: the link opener must exist before the rating dialog that uses
// it, and the web requests must be installed before the online game services, which take them from
// the registry. The event log, the game services and the remote configuration are all given the
// same save folder.
void installDesktopServices(engine::World& world, const Core::AppSettings& settings,
                            const std::string& remoteConfigUrl, const std::string& leaderboardUrl,
                            bool online) {
    const DesktopServicesSettings desktop = DesktopServicesSettings::read(settings);
    const std::string folder = Core::saveFolder();
    PlatformServices& s = PlatformServices::of(world);
    s.setAdNetwork(std::make_unique<platform::DesktopAdNetwork>(world, desktop.ads));
    // One log shared by the four analytics services; shared ownership keeps it alive until the
    // last of its holders is gone.
    auto log = std::make_shared<platform::JsonlEventLog>(folder);
    s.setEngineAnalytics(std::make_unique<platform::DesktopEngineAnalytics>(log));
    s.setSocialAppEvents(std::make_unique<platform::DesktopSocialAppEvents>(log));
    s.setAppAnalytics(std::make_unique<platform::DesktopAppAnalytics>(log));
    s.setAttribution(std::make_unique<platform::DesktopAttribution>(log, desktop.deferredDeepLink));
    s.setHapticDevice(std::make_unique<platform::DesktopHapticDevice>());
    auto opener = std::make_unique<platform::DesktopUrlOpener>();
    // Taken before the move, since the unique_ptr is null afterwards. Moving it does not move the
    // object, so the reference holds until the registry's opener is replaced.
    platform::UrlOpener& openerRef = *opener;
    s.setUrlOpener(std::move(opener));
    s.setRatingDialog(std::make_unique<platform::DesktopRatingDialog>(world, openerRef));
    s.setShareSheet(std::make_unique<platform::DesktopShareSheet>(world));
    s.setWebRequests(platform::makeWebRequests(world.mainThread()));
    std::string boardUrl = leaderboardUrl;
    // The argument wins; the settings document is asked only when the argument is empty. A value
    // that cannot be read leaves the address empty.
    if (boardUrl.empty() && settings.document)
        readSetting(
            [&] { boardUrl = settings.document->root().string("leaderboardUrl", std::string()); });
    // An address is checked only when it would be used, so an offline run gives no warning. At
    // most 80 characters of it are logged.
    if (online && !boardUrl.empty() && !platform::isWebUrl(boardUrl)) {
        engine::log::warning("settings: leaderboardUrl '" + boardUrl.substr(0, 80) +
                             "' is not an http or https link; the leaderboard stays local");
        // Clearing the address is what makes the choice below fall to the local services.
        boardUrl.clear();
    }
    // Online services need both the flag and an address: online with an https link takes this
    // branch, while the same link offline, or no link at all, gets the local board.
    if (online && !boardUrl.empty())
        s.setGameServices(std::make_unique<platform::OnlineGameServices>(world, folder, boardUrl,
                                                                         s.webRequests()));
    else
        s.setGameServices(std::make_unique<platform::DesktopGameServices>(world, folder));
    // Asking for the system is enough to create it, so the result is not used.
    world.system<platform::SaveTroubleNotice>();
    platform::HttpRemoteConfigOptions rc;
    rc.url = remoteConfigUrl;
    // Same precedence as the leaderboard address: argument first, then the settings document. The
    // service is installed even when both are empty.
    if (rc.url.empty() && settings.document)
        readSetting(
            [&] { rc.url = settings.document->root().string("remoteConfigUrl", std::string()); });
    rc.folder = folder;
    s.setRemoteConfig(std::make_unique<platform::HttpRemoteConfig>(world.mainThread(), rc));
}

// Each pointer is paired with the typeid of the exact fake class it was converted from. A callback
// must cast the void* back to that same class, not to its platform interface. A fake added to the
// struct has to be listed here to be visited.
void FakePlatform::forEach(const std::function<void(const std::type_info&, void*)>& fn) const {
    // The journal is a member, not a pointer, so in this const method its address is const and the
    // cast is needed to pass it as void*.
    fn(typeid(platform::AnalyticsJournal), const_cast<platform::AnalyticsJournal*>(&journal));
    fn(typeid(platform::FakeRemoteConfig), remoteConfig);
    fn(typeid(platform::FakeAdNetwork), adNetwork);
    fn(typeid(platform::FakeEngineAnalytics), engineAnalytics);
    fn(typeid(platform::FakeSocialAppEvents), socialAppEvents);
    fn(typeid(platform::FakeAppAnalytics), appAnalytics);
    fn(typeid(platform::FakeAttribution), attribution);
    fn(typeid(platform::FakeGameServices), gameServices);
    fn(typeid(platform::FakeHapticDevice), hapticDevice);
    fn(typeid(platform::FakeRatingDialog), ratingDialog);
    fn(typeid(platform::FakeShareSheet), shareSheet);
    fn(typeid(platform::FakeUrlOpener), urlOpener);
    fn(typeid(platform::FakeWebRequests), webRequests);
}

// Ownership goes to the registry, and the slots in FakePlatform only observe. A slot is valid as
// long as the registry keeps that fake; installing again replaces the fakes and refreshes the
// slots.
FakePlatform& installFakeServices(engine::World& world) {
    FakePlatform& f = world.system<FakePlatform>();
    PlatformServices& s = PlatformServices::of(world);
    auto install = [](auto& slot, auto ptr, auto setter) {
        // The slot is filled before the move, which leaves ptr null. It keeps the concrete fake
        // type, while the setter converts the pointer to the interface type.
        slot = ptr.get();
        setter(std::move(ptr));
    };
    install(f.remoteConfig, std::make_unique<platform::FakeRemoteConfig>(world.mainThread()),
            [&](auto p) { s.setRemoteConfig(std::move(p)); });
    install(f.adNetwork, std::make_unique<platform::FakeAdNetwork>(),
            [&](auto p) { s.setAdNetwork(std::move(p)); });
    // This fake and the next three write to the one journal held in FakePlatform, so a single
    // place shows what was sent to each of them.
    install(f.engineAnalytics, std::make_unique<platform::FakeEngineAnalytics>(f.journal),
            [&](auto p) { s.setEngineAnalytics(std::move(p)); });
    install(f.socialAppEvents, std::make_unique<platform::FakeSocialAppEvents>(f.journal),
            [&](auto p) { s.setSocialAppEvents(std::move(p)); });
    install(f.appAnalytics, std::make_unique<platform::FakeAppAnalytics>(f.journal),
            [&](auto p) { s.setAppAnalytics(std::move(p)); });
    install(f.attribution, std::make_unique<platform::FakeAttribution>(f.journal),
            [&](auto p) { s.setAttribution(std::move(p)); });
    install(f.gameServices, std::make_unique<platform::FakeGameServices>(),
            [&](auto p) { s.setGameServices(std::move(p)); });
    install(f.hapticDevice, std::make_unique<platform::FakeHapticDevice>(),
            [&](auto p) { s.setHapticDevice(std::move(p)); });
    install(f.ratingDialog, std::make_unique<platform::FakeRatingDialog>(),
            [&](auto p) { s.setRatingDialog(std::move(p)); });
    install(f.shareSheet, std::make_unique<platform::FakeShareSheet>(),
            [&](auto p) { s.setShareSheet(std::move(p)); });
    install(f.urlOpener, std::make_unique<platform::FakeUrlOpener>(),
            [&](auto p) { s.setUrlOpener(std::move(p)); });
    install(f.webRequests, std::make_unique<platform::FakeWebRequests>(world.mainThread()),
            [&](auto p) { s.setWebRequests(std::move(p)); });
    return f;
}

}  // namespace Brindle::Services
