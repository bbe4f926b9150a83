/*
 * Maps on/off settings to prefixed integer keys in one shared store, which follows the save
 * folder, and tells onUpdate after each write.
 */
#include "framework/storage/preferences.h"

#include "engine/io/prefs_store.h"
#include "framework/storage/persisted_file.h"

namespace Brindle::Core {

engine::PrefsStore& preferencesStore() {
    // Opened lazily in the save folder, so that a run's --save-dir applies.
    static engine::PrefsStore store;
    static std::string openedIn;
    static bool opened = false;
    // The flag is needed because saveFolder may be empty, like the initial openedIn; comparing
    // paths alone would then never open the store.
    if (!opened || openedIn != saveFolder()) {
        openedIn = saveFolder();
        store.open(openedIn);
        opened = true;
    }
    return store;
}

Preferences::Preferences(std::string prefix) : _prefix(std::move(prefix) + "_") {}

void Preferences::set(const std::string& settingId, bool enable) {
    preferencesStore().setInt(_prefix + settingId, enable ? 1 : 0);
    onUpdate.invoke();
}

bool Preferences::get(const std::string& settingId, bool def) const {
    return preferencesStore().getInt(_prefix + settingId, def ? 1 : 0) > 0;
}

}  // namespace Brindle::Core
