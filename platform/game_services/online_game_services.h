#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/game_services/desktop_game_services.h"
#include "platform/web/web_requests.h"

namespace platform {

/// An install's identity on the leaderboard service: a random id and secret made at first
/// launch, the name shown on the board, and whether the service has taken it yet.
struct LeaderboardIdentity {
    std::string id;      // 32 hexadecimal digits
    std::string secret;  // 64 hexadecimal digits: the key of every run's signature
    std::string name;
    bool registered = false;
    /// The player chose the name (or kept the one offered): the board stops asking.
    bool named = false;

    std::string serialize() const;
    /// False with `error` set when `text` is not a whole identity.
    bool parse(const std::string& text, std::string& error);
    static LeaderboardIdentity fresh();
};

/// Why `name` cannot be a name on the board, or empty when it can: 3 to 16 letters, digits,
/// spaces or `._-`, no space at either end. The service holds names to the same rule.
std::string leaderboardNameProblem(const std::string& name);

/// The global leaderboard: the desktop's local board (kept as ever, shown while offline) plus
/// the service at `url`. Each finished normal game's replay is queued in the save folder
/// (leaderboard-queue/, written through the game's atomic writer) and sent, oldest first, by the
/// web-request worker, signed with the install's key; a failure waits and tries again with a
/// growing delay (2 s doubling up to 5 minutes), so an offline game keeps its queue. A run the
/// service refuses for good is moved to leaderboard-queue/refused/, never lost.
///
/// The identity lives in "leaderboard-identity", not a NAME.json file: replays carry the
/// profile's JSON files, and the secret must not travel with them.
class OnlineGameServices final : public GameServices {
  public:
    static constexpr const char* kQueueFolder = "leaderboard-queue";
    static constexpr const char* kIdentityFile = "leaderboard-identity";
    /// Rows of the global board the panel lists, and neighbours on each side of the player.
    static constexpr int kTopRows = 50;
    static constexpr int kNeighbours = 2;

    /// `web` outlives this or drops its completions when it goes first (as the worker does).
    OnlineGameServices(engine::World& world, std::string folder, std::string url, WebRequests* web);
    ~OnlineGameServices() override;

    void configureDefault() override { _local.configureDefault(); }
    void authenticate(std::function<void(bool)> callback) override {
        _local.authenticate(std::move(callback));
    }
    bool isAuthenticated() const override { return _local.isAuthenticated(); }
    void showLeaderboardUI(const std::string& leaderboardId) override;
    void reportScore(int64_t score, const std::string& leaderboardId,
                     std::function<void(bool)> callback) override {
        _local.reportScore(score, leaderboardId, std::move(callback));
    }
    void gameFinished(int64_t score) override;

    const LeaderboardIdentity& identity() const { return _identity; }
    const std::string& queueFolder() const { return _queueFolder; }
    /// Replays waiting in the queue.
    std::vector<std::string> queued() const;
    /// Sends the oldest queued run when none is under way and no retry delay is running.
    void pump();
    /// The panel while it is open; null otherwise.
    engine::GameObject* panel() const { return _panel.get(); }
    /// The name entry the panel opens with until the player has a name: null when not shown.
    engine::GameObject* nameEntry() const { return _nameEntry.get(); }
    /// What the name entry holds now.
    const std::string& typedName() const { return _typing; }
    const DesktopGameServices& local() const { return _local; }

  private:
    void sendNext();
    void sent(const std::string& file, const WebResponse& r);
    void saveIdentity();
    void fillPanel(const std::string& topBody, const std::string& aroundBody, bool online);
    void startBoard();
    void showNameEntry();
    void type(const std::string& typed);
    void showTyped(const std::string& problem = {});
    void confirmName(bool keepOld);
    void releaseKeyboard();

    engine::World& _world;
    DesktopGameServices _local;
    std::string _folder, _url, _queueFolder;
    WebRequests* _web;
    LeaderboardIdentity _identity;
    bool _sending = false;
    bool _dirty = true;  // the queue may hold something to send
    int _failures = 0;
    std::chrono::steady_clock::time_point _retryAt{};
    engine::Weak<engine::GameObject> _panel;
    engine::Weak<engine::GameObject> _nameEntry;
    std::string _typing;
    bool _capitals = true;
    bool _holdsKeyboard = false;
    std::string _leaderboardId;
    // Completions that arrive after this is gone find it expired.
    std::shared_ptr<OnlineGameServices*> _self;
};

}  // namespace platform
