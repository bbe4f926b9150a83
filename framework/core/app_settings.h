#pragma once

#include <string>
#include <vector>

#include "framework/storage/remote_var.h"

namespace Brindle::Core {

/// Build settings (assets/settings.json). The program only reads them.
struct AppSettings {
    std::string _googleBundleId;
    std::string _appleAppId;
    std::vector<RemoteVar> RemoteConfigVars;
    std::vector<std::string> Virtuals;
    bool NoPreload = false;
    bool IsDebug = false;
    int DebugRewardStars = 0;
    bool DebugUnlockAllBalls = false;

    /// Web addresses of the two app stores, used by the store links.
    std::string googleStoreAddress = "https://play.google.com";
    std::string appleStoreAddress = "https://apps.apple.com";

    const std::string& GoogleBundleId() const { return _googleBundleId; }
    const std::string& AppleAppId() const { return _appleAppId; }
    /// The Android store's app page: address + "/store/apps/details?id=" + escaped bundle id.
    std::string GoogleStoreLink() const;
    /// The iOS store's app page: address + "/app/id" + escaped app id.
    std::string AppleStoreLink() const;
};

/// Percent-escapes everything but unreserved URL characters.
std::string urlEscape(const std::string& s);

}  // namespace Brindle::Core
