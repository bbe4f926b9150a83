#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// True for the links the game may open: http and https links with a host, and the two app-store
/// schemes (market, itms-apps) with something after the scheme; any letter case; no spaces or
/// control characters. (The same rule as the engine backend's link opener.)
bool isAllowedUrl(std::string_view url);

/// Opens links with the system. Implementations open only allowed links (isAllowedUrl) and
/// refuse everything else with a logged warning.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    /// False when the link was refused or could not be opened.
    virtual bool open(std::string_view url) = 0;
};

/// Opens links through SDL (or `systemOpen`, which answers 0 on success like SDL_OpenURL).
class DesktopUrlOpener final : public UrlOpener {
  public:
    explicit DesktopUrlOpener(std::function<int(const char*)> systemOpen = {});
    bool open(std::string_view url) override;

  private:
    std::function<int(const char*)> _systemOpen;
};

/// A link opener for tests: applies the same rule and records opened and refused links.
class FakeUrlOpener final : public UrlOpener {
  public:
    bool open(std::string_view url) override;
    std::vector<std::string> opened;
    std::vector<std::string> refused;
};

}  // namespace platform
