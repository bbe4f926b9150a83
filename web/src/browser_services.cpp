// The EM_JS and EM_ASM blocks of this file are JavaScript, which the C++ formatter breaks.
// clang-format off
// A phone browser's own services: vibration through navigator.vibrate, and sharing through
// the Web Share sheet, or the clipboard (with the desktop's "copied" notice) where there is none.
#include "web/src/browser_services.h"

#include <emscripten.h>

#include <memory>
#include <string>

#include "framework/services/platform_services.h"
#include "platform/dialogs/desktop_dialogs.h"
#include "platform/haptics/haptic_device.h"

namespace {

// Short pulses: a phone's vibration is for a tap's feel, not an alarm.
EM_JS(void, pageVibrate, (int ms), {
    if (typeof navigator === 'object' && typeof navigator.vibrate === 'function') {
        try { navigator.vibrate(ms); } catch (e) {}
    }
});

// 1: the share sheet took it; 0: none here (the caller copies to the clipboard and says so).
EM_JS(int, pageShare, (const char* text, const char* subject), {
    const data = { text: UTF8ToString(text) };
    const title = UTF8ToString(subject);
    if (title) data.title = title;
    if (typeof navigator !== 'object' || typeof navigator.share !== 'function' ||
        (typeof navigator.canShare === 'function' && !navigator.canShare(data))) return 0;
    navigator.share(data).catch((e) => { if (e && e.name !== 'AbortError') console.info('hoopland: share: ' + e); });
    return 1;
});

EM_JS(void, pageCopy, (const char* text), {
    const t = UTF8ToString(text);
    if (typeof navigator === 'object' && navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(t).catch((e) => console.info('hoopland: the clipboard refused the text: ' + e));
});

class BrowserHapticDevice final : public platform::HapticDevice {
  public:
    bool supportsImpact() const override { return true; }
    void impact(Impact strength) override {
        pageVibrate(strength == Impact::Light ? 10 : strength == Impact::Medium ? 20 : 35);
    }
    void vibrate() override { pageVibrate(200); }
};

class BrowserShareSheet final : public platform::ShareSheet {
  public:
    explicit BrowserShareSheet(engine::World& world) : _copy(world) {}
    void share(const std::string& text, const std::string& subject) override {
        if (pageShare(text.c_str(), subject.c_str())) return;
        pageCopy(text.c_str());
        _copy.share(text, subject);
    }

  private:
    platform::DesktopShareSheet _copy;
};

}  // namespace

void installBrowserServices(engine::World& world) {
    auto& services = Brindle::Services::PlatformServices::of(world);
    services.setHapticDevice(std::make_unique<BrowserHapticDevice>());
    services.setShareSheet(std::make_unique<BrowserShareSheet>(world));
}
