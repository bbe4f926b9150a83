/*
 * Prepares the game around the framework's start. Before initialization it registers the start
 * handler, puts the platform's keys into the config and carries old unlocks over; the start
 * handler then activates the outside services, hands out first-launch defaults and sees that a
 * ball is unlocked and selected. Returning from a pause activates the outside services again.
 * Settings that cannot be read and a failed migration are logged and do not stop the launch.
 */
#include "game/app/hoopy_app.h"

#include "engine/fx/particle_system.h"

#include <stdexcept>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/io/background_writer.h"
#include "framework/services/ads.h"
#include "framework/services/analytics.h"
#include "framework/services/leaderboards.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/virtuals/catalogue.h"
#include "framework/virtuals/virtuals_pool.h"
#include "game/progression/ball.h"
#include "game/progression/constants.h"
#include "platform/analytics/analytics_services.h"
#include "platform/save/save_file.h"
#include "platform/save/save_library.h"

namespace Hoopy {

using Brindle::Core::StorageExtensions;
using Brindle::Services::PlatformServices;

namespace {

// The entries of the link data that are passed on to analytics; whatever else the data holds is
// ignored.
const char* const kAttributionKeys[] = {"ad_network", "campaign_id", "is_first_session",
                                        "deferred_deeplink_url"};
// Compared with size(), so it counts bytes: a value of exactly 2048 passes, 2049 is refused, and a
// non-ASCII character in UTF-8 uses up more than one.
constexpr size_t kMaxAttributionValue = 2048;

const char* platformSection(engine::PlatformInfo::Kind kind) {
    switch (kind) {
        case engine::PlatformInfo::Kind::Android:
            return "android";
        case engine::PlatformInfo::Kind::IOS:
            return "ios";
        case engine::PlatformInfo::Kind::Desktop:
            return "desktop";
    }
    // Reached only by a value outside the three enumerators; the switch has no default.
    return "desktop";
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

/// Why an attribution value from outside is not taken; empty when it is fine.
std::string attributionProblem(const std::string& value) {
    if (value.size() > kMaxAttributionValue) return "longer than 2048 characters";
    // Read as unsigned char because bytes from 0x80 up, as in UTF-8 text, would be negative where
    // char is signed and would count as below 0x20.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f) return "holds control characters";
    return {};
}

}  // namespace

void HoopyApp::preInitialize() {
    App::preInitialize();
    onStart.add(this, &HoopyApp::start);
    Configure();
    MigrateOldVersions();
}

void HoopyApp::Configure() {
    // Each platform has its own keys; the desktop's let the ad service and the leaderboards work
    // on this machine.
    const char* section = platformSection(world().platform.kind);
    Brindle::Core::Config& cfg = config();
    // Marked ahead of the early returns and of the put below, so the key is already secret when
    // its value arrives.
    cfg.markSecret(Brindle::Services::Ads::Settings::AppKey);
    if (!appSettings().document) return;
    try {
        Brindle::Virtuals::ItemReader root = appSettings().document->root();
        // Both levels are tested first because object() throws on a missing field; a missing
        // section is a plain warning, while a field of the wrong type ends in the catch below.
        if (!root.has("platformKeys") || !root.object("platformKeys").has(section)) {
            engine::log::warning(appSettings().document->path() + ": no \"platformKeys." + section +
                                 "\" section; no ad key and no leaderboard id");
            return;
        }
        Brindle::Virtuals::ItemReader keys = root.object("platformKeys").object(section);
        // The empty default makes a key optional: when absent, an empty string is stored. Each put
        // stands by itself, so a leaderboardsId of the wrong type leaves the ad key already in
        // place.
        cfg.put(Brindle::Services::Ads::Settings::AppKey, keys.string("adsAppKey", std::string()));
        cfg.put(Brindle::Services::Leaderboards::Settings::LeaderboardId,
                keys.string("leaderboardsId", std::string()));
    } catch (const Brindle::Virtuals::CatalogueError& e) {
        engine::log::warning(std::string("HoopyApp: ") + e.what());
    }
}

// Copies the old unlocks once: the flag ends later calls early, and any exception before it is set
// leaves the whole copy to be repeated at the next launch.
void HoopyApp::MigrateOldVersions() {
    log("MigrateOldVersions");
    try {
        if (prefs().get(kMigrationFlag)) return;
        platform::SaveFile& old = Brindle::Core::saveLibrary().defaultFile();
        const std::optional<platform::SaveType> type = old.typeOf(kOldUnlocksKey);
        // Old data of an unexpected shape stays where it is, for the next launch to try again.
        if (type && *type != platform::SaveType::Dict)
            throw std::runtime_error(std::string("\"") + kOldUnlocksKey + "\" in " +
                                     (old.path().empty() ? old.name() : old.path()) + " is a " +
                                     platform::saveTypeName(*type) +
                                     ", not a dictionary of strings");
        const platform::StringDict unlocks = old.getDict(kOldUnlocksKey);
        for (const auto& [key, value] : unlocks) {
            log("Migrating Unlock: {0} | {1}", key, value);
            StorageExtensions::unlock(this->unlocks(), key);
        }
        // The flag is written at once; the unlocks must be on disk before it, or a crash in
        // between would lose them for good.
        if (!unlocks.empty() && !(AppSave().Sync() && engine::fileWriter().drain()))
            throw std::runtime_error("the migrated unlocks could not be saved");
        // Reached only when there was nothing to copy, or when both the sync and the drain
        // reported success.
        prefs().set(kMigrationFlag, true);
    } catch (const std::exception& e) {
        log("Error migrating old versions: {0}", std::string(e.what()));
    }
}

void HoopyApp::start(const Brindle::Core::MapRef&) {
    activateSocial();
    activateAttribution();
    checkFirstLaunch();
    // SDL 2 tells nothing of the desktop's own reduced-motion wish, so the game's toggle decides.
    prefs().onUpdate.add(this, &HoopyApp::applyMotionPreference);
    // The subscription covers only later changes, so the stored value is applied once by hand.
    // This comes after checkFirstLaunch, so the preferences written there are already in place.
    applyMotionPreference();

    const std::vector<Virtuals::Ball*> balls = pool().get<Virtuals::Ball>();
    if (balls.empty()) {
        engine::log::warning("HoopyApp: the catalogue has no ball; there is no starting ball");
        return;
    }
    // Pool order decides the starting ball: folders in settings order, then files by name. A file
    // that sorts earlier therefore changes it, and existing players get that ball unlocked too,
    // but keep the one they selected.
    const Virtuals::Ball& first = *balls.front();
    if (!StorageExtensions::has(unlocks(), first)) StorageExtensions::unlock(unlocks(), first);
    if (slots().get(Hoopy::Constants::Slots::Ball, std::string()).empty())
        slots().set(Hoopy::Constants::Slots::Ball, first.id());
}

void HoopyApp::applyMotionPreference() {
    const bool reduced = prefs().get(Hoopy::Constants::Settings::ReducedMotionEnabled, false);
    _reducedMotion = reduced;
    // The scale is assigned, not multiplied, so repeated calls do not add up and switching the
    // preference off restores 1.0.
    world().system<engine::ParticleSettings>().emissionScale =
        reduced ? Hoopy::Constants::Settings::ReducedMotionParticles : 1.0f;
}

void HoopyApp::checkFirstLaunch() {
    if (StorageExtensions::has(toggles(), kLaunchedToggle)) return;
    // Set before the handler runs, so a later check finds the toggle and the stars are not granted
    // twice.
    toggles().set(kLaunchedToggle, true);
    onFirstLaunch();
}

void HoopyApp::onFirstLaunch() {
    prefs().set(Hoopy::Constants::Settings::SfxEnabled, true);
    prefs().set(Hoopy::Constants::Settings::BgEnabled, true);
    prefs().set(Hoopy::Constants::Settings::HapticsEnabled, true);
    StorageExtensions::increase(currencies(), Hoopy::Constants::Currencies::Stars,
                                kFirstLaunchStars);
    // The debug gifts hang on the first launch: changing these settings after the launch toggle is
    // set has no effect.
    if (appSettings().IsDebug) initDebug();
}

void HoopyApp::initDebug() {
    if (appSettings().DebugUnlockAllBalls) {
        log("DEBUG: Unlocking all balls");
        for (Virtuals::Ball* ball : pool().get<Virtuals::Ball>())
            StorageExtensions::unlock(unlocks(), *ball);
    }
    // Zero or a negative number is skipped, so this setting cannot take stars away; a positive one
    // comes on top of kFirstLaunchStars.
    if (appSettings().DebugRewardStars > 0)
        StorageExtensions::increase(currencies(), Hoopy::Constants::Currencies::Stars,
                                    appSettings().DebugRewardStars);
}

void HoopyApp::activateSocial() {
    platform::SocialAppEvents* social = PlatformServices::of(world()).socialAppEvents();
    if (!social) return;
    if (social->isInitialized()) {
        social->activateApp();
        return;
    }
    // The callback may run after this app is gone, so it holds a weak reference and does nothing
    // once that is empty. It also looks the service up again instead of keeping the raw pointer.
    engine::Weak<HoopyApp> self(this);
    social->init([self] {
        if (HoopyApp* app = self.get())
            if (platform::SocialAppEvents* s = PlatformServices::of(app->world()).socialAppEvents())
                s->activateApp();
    });
}

void HoopyApp::activateAttribution() {
    platform::Attribution* attribution = PlatformServices::of(world()).attribution();
    // A platform without attribution is passed over silently, whereas a missing API key is worth a
    // warning.
    if (!attribution) return;
    const std::string apiKey = Brindle::Services::Analytics::AttributionAppKey();
    if (apiKey.empty()) {
        engine::log::warning(
            "HoopyApp: no attribution API key in the settings (\"attribution\" / \"apiKey\")");
        return;
    }
    platform::AttributionClient& client = attribution->getInstance(apiKey);
    client.connect();
    engine::Weak<HoopyApp> self(this);
    client.requestDeferredDeeplink([self](const platform::DeepLinkData& data) {
        if (HoopyApp* app = self.get()) app->handleAttributionLink(data);
    });
}

void HoopyApp::handleAttributionLink(const std::map<std::string, std::string>& data) {
    PlatformServices& outside = PlatformServices::of(world());
    platform::AppAnalytics* analytics = outside.appAnalytics();
    // Checked again because the answer can arrive well after the request, and the service's short
    // name is needed for the prefix.
    if (!analytics || !outside.attribution()) return;
    // A short name of "Ab" turns campaign_id into the user property "ab_campaign_id".
    const std::string prefix = lower(outside.attribution()->shortName()) + "_";
    for (const char* key : kAttributionKeys) {
        auto it = data.find(key);
        if (it == data.end()) continue;
        // The data comes from outside: a bad entry is dropped, never passed on.
        if (const std::string problem = attributionProblem(it->second); !problem.empty()) {
            engine::log::warning(std::string("HoopyApp: ignoring the attribution entry \"") + key +
                                 "\": its value " + problem);
            continue;
        }
        analytics->setUserProperty(prefix + key, it->second);
    }
}

void HoopyApp::OnPause(bool paused) {
    // Only the return from a pause matters. Social then activates directly if it is already
    // initialized, while attribution connects and asks for the deferred link again.
    if (paused) return;
    activateSocial();
    activateAttribution();
}

}  // namespace Hoopy
