#pragma once

#include "engine/core/tracked.h"
#include "framework/core/services.h"

namespace Brindle::Services {

class Ads;

/// Impact feedback where the device supports it (iOS only), plain vibration otherwise, silent
/// while the player switched haptics off and while a rewarded video is on screen. The setting is
/// read when the application has loaded and again whenever a rewarded video closes.
class Haptics : public Core::Service {
  public:
    struct HapticsService {
        /// The preference key of the haptics setting.
        static constexpr const char* Enabled = "haptics_enabled";
    };
    enum class Strength { Light = 0, Medium = 1, Heavy = 2 };

    ~Haptics() override;

    void hap(Strength strength, bool vibrateOnNotSupported);
    void vibrate();
    void mute() { _muted = true; }
    void unmute() { _muted = false; }
    void updateMuted();

    bool HapSupported() const { return _hapSupported; }
    bool muted() const { return _muted; }

  protected:
    void initialize() override;
    void onDestroy() override;

  private:
    void onLoaded();

    engine::Weak<Ads> _ads;
    bool _muted = false;
    bool _hapSupported = false;
    bool _subscribed = false;
};

}  // namespace Brindle::Services
