#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/storage/remote_var.h"

namespace Brindle::Virtuals {
class ItemReader;
}

namespace Brindle::Core {

/// A settings file kept in memory so that every layer can read its own section of it.
class SettingsDocument {
  public:
    /// Parses `path`; throws Virtuals::CatalogueError naming the file when it is no JSON object.
    explicit SettingsDocument(const std::string& path);
    ~SettingsDocument();
    const std::string& path() const { return _path; }
    /// The whole document; errors name the file and the field.
    Virtuals::ItemReader root() const;

  private:
    std::string _path;
    struct Json;
    std::unique_ptr<Json> _json;
};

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

    /// The file the settings came from (game layers read their own sections from it).
    std::shared_ptr<SettingsDocument> document;

    const std::string& GoogleBundleId() const { return _googleBundleId; }
    const std::string& AppleAppId() const { return _appleAppId; }
    /// The Android store's app page: address + "/store/apps/details?id=" + escaped bundle id.
    std::string GoogleStoreLink() const;
    /// The iOS store's app page: address + "/app/id" + escaped app id.
    std::string AppleStoreLink() const;
};

/// Reads assets/settings.json; throws Virtuals::CatalogueError naming the file and the field.
AppSettings readAppSettings(const std::string& path);

/// Percent-escapes everything but unreserved URL characters.
std::string urlEscape(const std::string& s);

}  // namespace Brindle::Core
