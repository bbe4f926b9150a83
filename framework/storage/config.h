#pragma once

#include <set>
#include <string>
#include <vector>

#include "framework/core/map.h"
#include "framework/storage/remote_var.h"

namespace platform {
class RemoteConfigService;
}

namespace Brindle::Core {

/// The application's configuration: a Map whose declared variables get a built-in default, are
/// replaced at start-up by what the remote-configuration service already holds (values kept from
/// an earlier run), and again when this run's fetch succeeds. All its log lines are written in
/// every build.
class Config : public Map {
  public:
    /// An empty map.
    Config();
    /// Declared variables without a remote-configuration service: each gets its default, and a
    /// warning says that nothing will replace it.
    explicit Config(std::vector<RemoteVar> remoteVars);
    /// With declared variables: logs "Config() Init", sets the defaults and initial values and
    /// starts the fetch. The service must outlive the configuration.
    Config(std::vector<RemoteVar> remoteVars, platform::RemoteConfigService& service);
    ~Config();

    const std::vector<RemoteVar>& remoteVars() const { return _remoteVars; }
    /// Keys whose values are secrets (app keys): every log line shows them masked.
    void markSecret(const std::string& key);
    bool isSecret(const std::string& key) const { return _secrets.count(key) != 0; }

  private:
    void setDefaults();
    void fetchRemote();
    void FetchComplete(int taskOutcome);

    std::vector<RemoteVar> _remoteVars;
    platform::RemoteConfigService* _service = nullptr;
    std::set<std::string> _secrets;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace Brindle::Core
