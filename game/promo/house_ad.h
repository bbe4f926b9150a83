#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/routine.h"
#include "engine/core/tracked.h"
#include "framework/core/object.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui
namespace platform {
class VideoPlayer;
}

namespace Hoopy {

class HouseAd;

/// One promoted app of the house ad's rotation.
struct AppAdInfo {
    /// The trailer: a clip file.
    std::string appClip;
    std::string androidURL = "market://details?id=com.hoopland.placeholder";
    std::string appleURL = "itms-apps://itunes.apple.com/app/id000000000";
    std::string androidTrackingURL;
    std::string appleTrackingURL;
    std::string appName;
};

/// Prepares and plays the house ad's clip and shows it in its image.
class StreamVideo : public Brindle::Core::AppObject {
  public:
    engine::Weak<engine::ui::Image> rawImage;
    engine::Weak<platform::VideoPlayer> videoPlayer;
    engine::Weak<HouseAd> houseAd;

    /// Longest wait for a trailer that is still being written, in seconds.
    static constexpr double kClipWaitLimit = 30;

    void PlayVideo();

  protected:
    void onActive() override;

  private:
    engine::Routine playRoutine();
    engine::RoutineId _routine{};
    bool _pending = false;  // asked to play while hidden: plays once shown
};

/// A panel that rotates through a fixed list of apps, keeping each choice for `showDelay`
/// seconds across launches ("HouseAdIndex", "HouseAdDelay" in the preferences); a tap sends the
/// app's tracking request and opens its store page.
class HouseAd : public Brindle::Core::AppObject {
  public:
    static constexpr const char* kIndexKey = "HouseAdIndex";
    static constexpr const char* kDelayKey = "HouseAdDelay";
    static constexpr const char* kRemoteDelayKey = "houseAd_delay";
    static constexpr int64_t kDefaultDelay = 30;
    static constexpr int kAbsentIndex = 999;

    engine::Weak<StreamVideo> streamVideo;
    engine::Weak<platform::VideoPlayer> videoPlaye;
    engine::Weak<engine::ui::Text> appName;
    std::vector<AppAdInfo> apps;
    int64_t showDelay = kDefaultDelay;
    AppAdInfo currApp;
    bool firstRun = true;
    int64_t curTime = 0, prewTime = 0;

    void SetCurrentApp(bool showNew);
    int RandomWithExclusion(int min, int max, int excludeLastRandNum);
    void OnImageClick();
    /// Said in a toast when the store page cannot be opened.
    static constexpr const char* kOpenFailedText = "Could not open the store page";
    static constexpr float kOpenFailedSeconds = 2.5f;
    void LoadTrackURl(const std::string& url);

    /// The index into `apps` of the app shown, -1 when none.
    int currentIndex() const { return _currentIndex; }
    /// The link a tap opens here: on the desktop an Android store link becomes the store's web
    /// page for that app (the desktop has no store app to take the market scheme).
    std::string storeLinkForThisPlatform(const AppAdInfo& app) const;

  protected:
    void onActive() override;
    void Enter() override;

  private:
    void show(int index);
    int _currentIndex = -1;
};

}  // namespace Hoopy
