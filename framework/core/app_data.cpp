// The application root's data: preferences, configuration, catalogue, save file and storages,
// first launch and the daily login.
#include "engine/core/log.h"
#include "framework/core/app.h"
#include "framework/services/platform_services.h"
#include "framework/storage/config.h"
#include "framework/storage/persisted_file.h"
#include "framework/storage/preferences.h"
#include "framework/storage/storage.h"
#include "framework/storage/storage_extensions.h"
#include "framework/utils/time_help.h"
#include "framework/virtuals/catalogue.h"
#include "framework/virtuals/virtuals_pool.h"
#include "platform/remote_config/remote_config.h"
#include "platform/save/save_file.h"

namespace Brindle::Core {

namespace {
// Keys inside the stats storage. Renaming one makes values saved under the old name unreachable.
constexpr const char* kLastDailyTime = "last_daily_time";
constexpr const char* kConsecutiveDays = "consecutive_days";
constexpr const char* kUniqueDailyLogins = "unique_daily_logins";
}  // namespace

void App::setupData() {
    _prefs = std::make_unique<Preferences>(fullClassName());

    if (platform::RemoteConfigService* service =
            Brindle::Services::PlatformServices::of(world()).remoteConfig())
        _config = std::make_unique<Config>(_appSettings.RemoteConfigVars, *service);
    else
        _config = std::make_unique<Config>(_appSettings.RemoteConfigVars);

    std::vector<std::unique_ptr<Virtuals::Virtual>> items;
    if (!Virtuals::takeCheckedCatalogue(_appSettings.Virtuals, items)) {
        for (const std::string& folder : _appSettings.Virtuals)
            Virtuals::loadCatalogueFolder(folder, items);
        Virtuals::resolveCatalogue(items);
    }
    _pool = std::make_unique<Virtuals::VirtualsPool>(std::move(items));

    _appSave = std::make_unique<PersistedFile>("app_save");
    _stats = std::make_unique<Storage<float>>(*_appSave, "app_stats");
    _currencies = std::make_unique<Storage<float>>(*_appSave, "app_currencies");
    _slots = std::make_unique<Storage<std::string>>(*_appSave, "app_slots");
    _toggles = std::make_unique<Storage<bool>>(*_appSave, "app_toggles");
    _unlocks = std::make_unique<Storage<bool>>(*_appSave, "app_unlocks");
    _completedMissions = std::make_unique<Storage<bool>>(*_appSave, "app_completed_missions");
    // An entry its section cannot read would read as the default and be written over at the next
    // save: each is dropped with a warning instead, and the original file is kept beside it. The
    // two float sections hold counts (stars, games, best score, times), never negative or NaN.
    {
        using platform::SaveType;
        platform::SaveFile& save = _appSave->file();
        save.expect("app_stats-", SaveType::Float, true);
        save.expect("app_currencies-", SaveType::Float, true);
        save.expect("app_slots-", SaveType::String);
        save.expect("app_toggles-", SaveType::Bool);
        save.expect("app_unlocks-", SaveType::Bool);
        save.expect("app_completed_missions-", SaveType::Bool);
    }

    if (_toggles->get(Constants::IsFirstLaunch, true)) {
        _toggles->set(Constants::IsFirstLaunch, false);
        _instance->on(Constants::IsFirstLaunch);
    }
    dailyLogin();
}

void App::dailyLogin() {
    using Utils::TimeHelp;
    using Utils::TimeSpan;
    const Utils::DateTime now = TimeHelp::Current();
    const Utils::DateTime today = now.date();

    const float stored = _stats->get(kLastDailyTime, -1.0f);
    int64_t last = -1;
    // Tick counts end with the year 9999 (about 3.16e18); anything else (NaN, infinity, a damaged
    // value) cannot be converted and would freeze the daily stats, so it counts as never stored.
    if (stored >= 0.0f && stored <= 3.2e18f) {
        last = static_cast<int64_t>(stored);
    } else if (stored != -1.0f) {
        engine::log::warning("app: the stored day start " + std::to_string(stored) +
                             " is not a time; the daily login starts afresh");
    }
    if (last == -1) {
        last = today.ticks;
        _stats->set(kLastDailyTime, static_cast<float>(today.ticks));
        _stats->set(kConsecutiveDays, 1.0f);
        StorageExtensions::increase(*_stats, kUniqueDailyLogins, 1);
    }
    const TimeSpan span{now.ticks - last};
    const int days = span.days();
    log("Since Last:: Days: {0} Hours: {1} \r\n TDays: {2} THours: {3}", days, span.hours(),
        span.totalDays(), span.totalHours());
    if (days >= 1) {
        _instance->on(Constants::IsDayFirstLaunch);
        _stats->set(kLastDailyTime, static_cast<float>(today.ticks));
        StorageExtensions::increase(*_stats, kUniqueDailyLogins, 1);
        if (days == 1)
            StorageExtensions::increase(*_stats, kConsecutiveDays, 1);
        else
            _stats->set(kConsecutiveDays, 1.0f);
    }
}

}  // namespace Brindle::Core
