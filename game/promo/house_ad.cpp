#include "game/promo/house_ad.h"

#include <charconv>
#include <filesystem>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/io/prefs_store.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "framework/core/app.h"
#include "framework/core/app_settings.h"
#include "framework/services/platform_services.h"
#include "framework/services/platform_setup.h"
#include "framework/storage/config.h"
#include "framework/storage/preferences.h"
#include "framework/utils/time_help.h"
#include "game/promo/trailers.h"
#include "platform/remote_config/remote_config.h"
#include "platform/video/video_player.h"
#include "platform/web/url_opener.h"
#include "platform/web/web_requests.h"

namespace Hoopy {
namespace {

// Accepts a number only if it fills the whole text: "30" gives 30, while "30s" stops at the 's'
// and gives nothing. Empty text, a leading space or a value beyond 64 bits gives nothing too.
std::optional<int64_t> parseWhole(const std::string& text) {
    int64_t v = 0;
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) return std::nullopt;
    return v;
}

// Text without a scheme separator counts as a file path, and so does empty text, which is why the
// wait in playRoutine tests for that separately.
bool isLocalFile(const std::string& source) {
    return source.find("://") == std::string::npos;
}

}  // namespace

// ---- StreamVideo ------------------------------------------------------------------------------

void StreamVideo::PlayVideo() {
    // Ends the earlier run first, so two routines never drive the player at once.
    stopRoutine(_routine);
    // The result screen picks its app before the panel shows; a routine of a hidden object
    // cannot run, so the clip starts when the panel does.
    if (!gameObject().activeInHierarchy()) {
        _pending = true;
        return;
    }
    _pending = false;
    _routine = startRoutine(playRoutine());
}

void StreamVideo::onActive() {
    if (_pending) PlayVideo();
}

engine::Routine StreamVideo::playRoutine() {
    platform::VideoPlayer* player = videoPlayer.get();
    if (!player) co_return;
    // A generated trailer may still be being written on the first run: it appears whole (it is
    // renamed into place), so wait for it to exist.
    const std::string clip = player->source();
    Promo::Trailers& trailers = Promo::Trailers::of(world());
    const int theme = trailers.themeOf(clip);
    if (isLocalFile(clip) && (theme < 0 || Promo::Trailers::writesClips())) {
        std::error_code ec;
        double waited = 0;
        while (!clip.empty() && !std::filesystem::exists(clip, ec) && waited < kClipWaitLimit) {
            co_await engine::wait::unscaledSeconds(0.25);
            waited += 0.25;
        }
        if (!(player = videoPlayer.get())) co_return;
    }
    player->prepare();
    if (!player->isPrepared()) {
        co_await engine::wait::seconds(1.0);
        if (!(player = videoPlayer.get())) co_return;
    }
    if (player->streamFailed() && theme >= 0) {
        // A trailer that cannot play (the browser build writes none; a machine whose encoder
        // failed) shows its picture: a frame of it, drawn from the same art, not a black box.
        engine::Image still(Promo::Trailers::Width, Promo::Trailers::kHeight);
        Promo::Trailers::drawFrame(theme, Promo::Trailers::Frames / 2, still);
        if (engine::ui::Image* image = rawImage.get(); image && player->texture()) {
            player->texture()->update(std::move(still));
            image->setSprite(engine::Sprite::whole(player->texture()));
        }
        co_return;
    }
    if (engine::ui::Image* image = rawImage.get(); image && player->texture())
        image->setSprite(engine::Sprite::whole(player->texture()));
    player->play();
}

// ---- HouseAd ----------------------------------------------------------------------------------

void HouseAd::onActive() {
    Promo::Trailers::of(gameObject().world()).ensure();
    curTime = Brindle::Utils::TimeHelp::Current().ticks;
    engine::PrefsStore& prefs = Brindle::Core::preferencesStore();
    if (prefs.hasKey(kDelayKey)) {
        if (auto stored = parseWhole(prefs.getString(kDelayKey))) {
            prewTime = *stored;
            const int64_t elapsed = curTime - prewTime;
            // A stored time in the future (a clock set back) counts as due.
            constexpr int64_t perSecond = Brindle::Utils::TimeSpan::kTicksPerSecond;
            // A delay too long to count in ticks never runs out.
            const bool withinDelay = showDelay > std::numeric_limits<int64_t>::max() / perSecond
                                         ? true
                                         : elapsed <= showDelay * perSecond;
            if (elapsed >= 0 && withinDelay) {
                SetCurrentApp(false);
                return;
            }
        } else {
            engine::log::warning("HouseAd: \"" + std::string(kDelayKey) + "\" holds '" +
                                 prefs.getString(kDelayKey).substr(0, 40) +
                                 "', not a tick count; a new app is picked");
        }
    }
    SetCurrentApp(true);
    prewTime = Brindle::Utils::TimeHelp::Current().ticks;
    prefs.setString(kDelayKey, std::to_string(prewTime));
}

void HouseAd::Enter() {
    platform::RemoteConfigService* remote =
        Brindle::Services::PlatformServices::of(world()).remoteConfig();
    const std::string text = remote ? remote->value(kRemoteDelayKey).text() : std::string();
    if (auto v = parseWhole(text)) {
        showDelay = *v;
    } else {
        showDelay = kDefaultDelay;
        if (!text.empty())
            engine::log::warning("HouseAd: \"" + std::string(kRemoteDelayKey) + "\" is '" +
                                 text.substr(0, 40) + "', not a whole number of seconds; keeping " +
                                 std::to_string(kDefaultDelay));
    }
    engine::PrefsStore& prefs = Brindle::Core::preferencesStore();
    if (!prefs.hasKey(kIndexKey)) prefs.setInt(kIndexKey, kAbsentIndex);
}

void HouseAd::SetCurrentApp(bool showNew) {
    if (apps.empty()) return;
    engine::PrefsStore& prefs = Brindle::Core::preferencesStore();
    const int count = int(apps.size());
    int stored = prefs.getInt(kIndexKey, 0);
    if (!showNew && (stored < 0 || stored >= count)) {
        // The stored index belongs to another list (or none): pick afresh.
        showNew = true;
    }
    if (showNew) {
        stored = RandomWithExclusion(0, count, stored);
        prefs.setInt(kIndexKey, stored);
    }
    show(stored);
}

void HouseAd::show(int index) {
    _currentIndex = index;
    // The index must lie within `apps`; SetCurrentApp sees to that. The clip is set before
    // PlayVideo because playRoutine takes its source from the player.
    currApp = apps[size_t(index)];
    if (platform::VideoPlayer* player = videoPlaye.get()) player->setClip(currApp.appClip);
    if (engine::ui::Text* t = appName.get()) t->setText(currApp.appName);
    if (StreamVideo* s = streamVideo.get()) s->PlayVideo();
}

int HouseAd::RandomWithExclusion(int min, int max, int excludeLastRandNum) {
    engine::Random& random = gameObject().world().random();
    const bool first = firstRun;
    // Cleared before the early returns, so even a call with a single app uses up the first run.
    // That first pick ignores the exclusion and may repeat the stored app.
    firstRun = false;
    if (max - min <= 1) return min;  // one app: nothing else to pick
    if (first) return random.rangeInt(min, max);
    // An index from outside the range excludes nothing (it would otherwise shut out the last).
    if (excludeLastRandNum < min || excludeLastRandNum >= max) return random.rangeInt(min, max);
    // Draws from a range one shorter and steps over the excluded index. With 4 apps and 1
    // excluded, `a` is 0, 1 or 2 and the result 0, 2 or 3, each equally likely.
    const int a = random.rangeInt(min, max - 1);
    return a >= excludeLastRandNum ? a + 1 : a;
}

std::string HouseAd::storeLinkForThisPlatform(const AppAdInfo& info) const {
    static constexpr std::string_view market = "market://details?id=";
    const std::string& link = info.androidURL;
    // Only the market prefix is replaced and the app id after it is kept; any other link is
    // returned unchanged.
    if (link.compare(0, market.size(), market) == 0) {
        std::string address = "https://play.google.com";
        if (Brindle::Core::App* a = app()) address = a->appSettings().googleStoreAddress;
        return address + "/store/apps/details?id=" + link.substr(market.size());
    }
    return link;
}

void HouseAd::OnImageClick() {
    if (_currentIndex < 0) return;
    LoadTrackURl(currApp.androidTrackingURL + "?redirect=false");
    auto* opener = Brindle::Services::PlatformServices::of(gameObject().world()).urlOpener();
    // A store page that cannot be opened is said so, not silently dropped.
    if (!opener || !opener->open(storeLinkForThisPlatform(currApp)))
        Brindle::Services::showNotice(gameObject().world(), "Get Notice", kOpenFailedText,
                                      kOpenFailedSeconds);
}

void HouseAd::LoadTrackURl(const std::string& url) {
    auto* web = Brindle::Services::PlatformServices::of(gameObject().world()).webRequests();
    if (!web) return;
    platform::WebLimits limits;
    limits.maxBodyBytes = 1 << 20;  // the answer is ignored
    limits.timeout = std::chrono::seconds(15);
    // The callback captures nothing, so the answer may arrive after the panel is gone.
    web->get(url, limits, [](platform::WebResponse) {});
}

}  // namespace Hoopy
