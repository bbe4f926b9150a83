#pragma once

#include <vector>

namespace platform {

/// The device's haptics: impact feedback where supported, and plain vibration.
class HapticDevice {
  public:
    /// Impact strengths: light, medium, heavy.
    enum class Impact { Light = 0, Medium = 1, Heavy = 2 };

    virtual ~HapticDevice() = default;
    virtual bool supportsImpact() const = 0;
    virtual void impact(Impact strength) = 0;
    virtual void vibrate() = 0;
};

/// The desktop has no haptics: no impact support, and vibration does nothing.
class DesktopHapticDevice final : public HapticDevice {
  public:
    bool supportsImpact() const override { return false; }
    void impact(Impact) override {}
    void vibrate() override {}
};

/// Haptics for tests: support is scripted, every impact and vibration recorded.
class FakeHapticDevice final : public HapticDevice {
  public:
    bool supportsImpact() const override { return impactSupported; }
    void impact(Impact strength) override { impacts.push_back(strength); }
    void vibrate() override { ++vibrations; }

    bool impactSupported = true;
    std::vector<Impact> impacts;
    int vibrations = 0;
};

}  // namespace platform
