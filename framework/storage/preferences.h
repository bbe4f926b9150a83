#pragma once

#include <string>

#include "framework/core/act.h"

namespace engine {
class PrefsStore;
}

namespace Brindle::Core {

/// The player's on/off settings, kept as integers (1 on, 0 off) under "<prefix>_<setting id>" in
/// the engine's preferences store.
class Preferences {
  public:
    explicit Preferences(std::string prefix = "preferences");

    void set(const std::string& settingId, bool enable);
    bool get(const std::string& settingId, bool def = false) const;
    void enable(const std::string& key) { set(key, true); }
    void disable(const std::string& key) { set(key, false); }
    void toggle(const std::string& settingId) { set(settingId, !get(settingId, false)); }
    const std::string& prefix() const { return _prefix; }

    Act<> onUpdate;

  private:
    std::string _prefix;
};

/// The process's preferences store (opened in the save folder at start-up).
engine::PrefsStore& preferencesStore();

}  // namespace Brindle::Core
