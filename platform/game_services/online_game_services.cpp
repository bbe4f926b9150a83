#include "platform/game_services/online_game_services.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/json_limits.h"
#include "engine/io/replay_saver.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_build.h"
#include "platform/desktop_ui/overlay.h"
#include "platform/leaderboards/hmac.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The service takes runs up to this size; a bigger file is refused there anyway.
constexpr size_t kMaxRunBytes = 512u * 1024u;
constexpr int kMaxRetrySeconds = 300;

/// Calls the sender at the end of every frame: retries wait on the wall clock, not on events.
class LeaderboardPump final : public engine::System {
  public:
    explicit LeaderboardPump(engine::World&) {}
    void stage(engine::Stage s) override {
        if (s == engine::Stage::EndOfFrame && tick) tick();
    }
    std::function<void()> tick;
};

bool hexOf(const std::string& s, size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool validName(const std::string& name) {
    if (name.size() < 3 || name.size() > 16 || name.front() == ' ' || name.back() == ' ')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '.' || c == '_' || c == '-';
    });
}

std::string rowText(const nlohmann::json& e) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".  %s  %" PRId64, e.value("rank", int64_t(0)),
                  e.value("name", std::string("?")).substr(0, 16).c_str(),
                  e.value("score", int64_t(0)));
    return buf;
}

}  // namespace

std::string LeaderboardIdentity::serialize() const {
    return "id " + id + "\nsecret " + secret + "\nname " + name + "\nregistered " +
           (registered ? "1" : "0") + "\n";
}

bool LeaderboardIdentity::parse(const std::string& text, std::string& error) {
    *this = LeaderboardIdentity();
    std::istringstream in(text);
    bool sawRegistered = false;
    for (std::string line; std::getline(in, line);) {
        const size_t sp = line.find(' ');
        const std::string key = line.substr(0, sp),
                          value = sp == std::string::npos ? "" : line.substr(sp + 1);
        if (key == "id")
            id = value;
        else if (key == "secret")
            secret = value;
        else if (key == "name")
            name = value;
        else if (key == "registered" && (value == "0" || value == "1"))
            registered = value == "1", sawRegistered = true;
        else
            return error = "unknown line '" + line.substr(0, 40) + "'", false;
    }
    if (!hexOf(id, 32)) return error = "the id is not 32 hexadecimal digits", false;
    if (!hexOf(secret, 64)) return error = "the secret is not 64 hexadecimal digits", false;
    if (!validName(name))
        return error = "the name '" + name.substr(0, 40) +
                       "' is not 3 to 16 letters, digits, spaces or ._-",
               false;
    if (!sawRegistered) return error = "the registered line is missing", false;
    return true;
}

LeaderboardIdentity LeaderboardIdentity::fresh() {
    std::random_device rd;  // the system's random source
    auto hex = [&](size_t n) {
        std::string s;
        while (s.size() < n) {
            char b[12];
            std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(rd()));
            s += b;
        }
        return s.substr(0, n);
    };
    LeaderboardIdentity i;
    i.id = hex(32);
    i.secret = hex(64);
    i.name = "Player " + i.id.substr(0, 4);
    return i;
}

OnlineGameServices::OnlineGameServices(engine::World& world, std::string folder, std::string url,
                                       WebRequests* web)
    : _world(world),
      _local(world, folder),
      _folder(std::move(folder)),
      _url(std::move(url)),
      _web(web),
      _self(std::make_shared<OnlineGameServices*>(this)) {
    while (!_url.empty() && _url.back() == '/') _url.pop_back();
    if (!_folder.empty()) _queueFolder = engine::joinPath(_folder, kQueueFolder);
    const std::string path =
        _folder.empty() ? std::string() : engine::joinPath(_folder, kIdentityFile);
    std::string bytes, why;
    const engine::ReadStatus status =
        path.empty() ? engine::ReadStatus::Missing : engine::readWholeFile(path, bytes, &why, 4096);
    if (status == engine::ReadStatus::Ok && _identity.parse(bytes, why)) {
        // kept
    } else {
        if (status != engine::ReadStatus::Missing) {
            std::string moveError;
            const std::string aside = engine::moveAside(path, "damaged", &moveError);
            engine::log::warning("leaderboard: " + path + " cannot be read (" + why +
                                 "); a new identity is made" +
                                 (aside.empty() ? "" : ", the old file kept as " + aside));
        }
        _identity = LeaderboardIdentity::fresh();
        saveIdentity();
    }
    world.system<LeaderboardPump>().tick = [self = std::weak_ptr<OnlineGameServices*>(_self)] {
        if (auto s = self.lock()) (*s)->pump();
    };
}

OnlineGameServices::~OnlineGameServices() {
    // The pump's call holds only a weak reference to this.
    if (engine::GameObject* p = _panel.get()) p->destroy();
}

void OnlineGameServices::saveIdentity() {
    if (_folder.empty()) return;
    // The secret is written at once and synchronously: a run signed with it must never go out
    // before the key that checks it is kept.
    std::string why;
    if (!engine::writeFileAtomically(engine::joinPath(_folder, kIdentityFile),
                                     _identity.serialize(), &why))
        engine::log::warning("leaderboard: the identity cannot be kept: " + why);
}

void OnlineGameServices::gameFinished(int64_t score) {
    if (_queueFolder.empty()) return;
    std::weak_ptr<OnlineGameServices*> self = _self;
    _world.system<engine::ReplaySaver>().save(
        _queueFolder, [self, score](bool ok, const std::string& fileOrError) {
            auto s = self.lock();
            if (!s) return;
            if (!ok) {
                engine::log::warning("leaderboard: the game of " + std::to_string(score) +
                                     " is not sent: " + fileOrError);
                return;
            }
            engine::log::info("leaderboard: queued " + fileOrError + " (" + std::to_string(score) +
                              " points)");
            (*s)->_dirty = true;
        });
}

std::vector<std::string> OnlineGameServices::queued() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(_queueFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileEc;
        if (name.size() > 7 && name.ends_with(".replay") && it->is_regular_file(fileEc))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void OnlineGameServices::pump() {
    if (_sending || !_web || _queueFolder.empty()) return;
    if (_failures > 0 ? std::chrono::steady_clock::now() < _retryAt : !_dirty) return;
    _dirty = false;
    sendNext();
}

void OnlineGameServices::sendNext() {
    const std::vector<std::string> names = queued();
    if (names.empty()) return;
    const std::string file = engine::joinPath(_queueFolder, names.front());
    std::string body, why;
    if (engine::readWholeFile(file, body, &why, kMaxRunBytes + 1) != engine::ReadStatus::Ok ||
        body.size() > kMaxRunBytes) {
        // Too long a session to send (or unreadable): kept aside with the refused ones.
        sent(file,
             WebResponse{false, 413, {}, why.empty() ? "larger than the service takes" : why});
        return;
    }
    WebPost post;
    post.url = _url + "/v1/runs";
    post.body = std::move(body);
    post.headers = {{"X-Hoopland-Install", _identity.id},
                    {"X-Hoopland-Signature", hmacSha256Hex(_identity.secret, post.body)},
                    {"X-Hoopland-Name", _identity.name}};
    if (!_identity.registered) post.headers.emplace_back("X-Hoopland-Register", _identity.secret);
    WebLimits limits;
    limits.maxBodyBytes = 64 * 1024;
    limits.timeout = std::chrono::milliseconds(30000);
    _sending = true;
    std::weak_ptr<OnlineGameServices*> self = _self;
    _web->post(post, limits, [self, file](WebResponse r) {
        if (auto s = self.lock()) (*s)->sent(file, r);
    });
}

void OnlineGameServices::sent(const std::string& file, const WebResponse& r) {
    _sending = false;
    std::error_code ec;
    if (r.ok) {
        fs::remove(file, ec);
        if (!_identity.registered) {
            _identity.registered = true;
            saveIdentity();
        }
        _failures = 0;
        _dirty = true;  // the next one, if any
        engine::log::info("leaderboard: sent " + fs::path(file).filename().string());
        return;
    }
    const bool refused = r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429;
    if (refused) {
        // The service will never take this run: kept for a look, out of the queue.
        const std::string aside = engine::joinPath(_queueFolder, "refused");
        std::string why;
        if (engine::ensureFolder(aside, &why))
            fs::rename(file, engine::joinPath(aside, fs::path(file).filename().string()), ec);
        engine::log::warning("leaderboard: the service refused " +
                             fs::path(file).filename().string() + ": " + r.error);
        _dirty = true;
        return;
    }
    ++_failures;
    const int delay = std::min(kMaxRetrySeconds, 1 << std::min(_failures, 9));
    _retryAt = std::chrono::steady_clock::now() + std::chrono::seconds(delay);
    engine::log::info("leaderboard: not sent (" + r.error + "); trying again in " +
                      std::to_string(delay) + " s");
}

void OnlineGameServices::showLeaderboardUI(const std::string& leaderboardId) {
    _leaderboardId = leaderboardId;
    if (engine::GameObject* open = _panel.get()) open->destroy();
    // The same panel and Close button as the local board's, whatever arrives: a replay of this
    // game (which has no service) sees the same buttons in the same places.
    desktop_ui::Overlay o = desktop_ui::createOverlay(_world, "Leaderboard", {900, 1400});
    desktop_ui::addLine(*o.panel, "Title", "Leaderboard", 0.92f, 80);
    desktop_ui::addLine(*o.panel, "Status", "Loading the global board...", 0.6f, 44,
                        {0.7f, 0.75f, 0.9f, 1});
    engine::ui::Button& close =
        desktop_ui::addButton(*o.panel, "Close", "Close", {0.5f, 0}, {0, 110}, {360, 110});
    engine::Weak<engine::GameObject> panel(&o.object());
    close.onClick.add([panel] {
        if (engine::GameObject* p = panel.get()) p->destroy();
    });
    _panel = panel;
    if (!_web) return fillPanel({}, {}, false);
    WebLimits limits;
    limits.maxBodyBytes = 256 * 1024;
    limits.timeout = std::chrono::milliseconds(10000);
    std::weak_ptr<OnlineGameServices*> self = _self;
    auto top = std::make_shared<std::string>();
    _web->get(_url + "/v1/top?n=" + std::to_string(kTopRows), limits,
              [self, top, limits](WebResponse r) {
                  auto s = self.lock();
                  if (!s) return;
                  OnlineGameServices& me = **s;
                  if (!r.ok || !me._panel.get()) return me.fillPanel({}, {}, false);
                  *top = std::move(r.body);
                  me._web->get(me._url + "/v1/around?player=" + me._identity.id +
                                   "&n=" + std::to_string(kNeighbours),
                               limits, [self, top](WebResponse a) {
                                   if (auto s2 = self.lock())
                                       (*s2)->fillPanel(*top, a.ok ? a.body : std::string(), true);
                               });
              });
}

void OnlineGameServices::fillPanel(const std::string& topBody, const std::string& aroundBody,
                                   bool online) {
    engine::GameObject* object = _panel.get();
    if (!object) return;
    auto* panel = object->find("Panel")
                      ? object->find("Panel")->getComponent<engine::ui::RectTransform>()
                      : nullptr;
    if (!panel) return;
    if (engine::GameObject* status = panel->gameObject().find("Status")) status->destroy();
    nlohmann::json top, around;
    std::string why;
    if (online && !engine::parseJsonLimited(topBody, top, why)) online = false;
    if (online && (!top.is_object() || !top.contains("entries") || !top["entries"].is_array()))
        online = false;
    if (!online) {
        // Offline: the player's own best scores, as the local board keeps them.
        desktop_ui::addLine(*panel, "Offline", "Offline: your best scores", 0.84f, 44,
                            {0.7f, 0.75f, 0.9f, 1});
        const std::vector<LeaderboardEntry>& entries = _local.leaderboard().entries(_leaderboardId);
        if (entries.empty())
            desktop_ui::addLine(*panel, "Empty", "No scores yet", 0.6f, 48, {0.7f, 0.75f, 0.9f, 1});
        for (size_t i = 0; i < entries.size() && i < DesktopGameServices::kShownRows; ++i)
            desktop_ui::addLine(*panel, "Row " + std::to_string(i + 1),
                                std::to_string(i + 1) + ".   " + std::to_string(entries[i].score) +
                                    "   " + entries[i].date.substr(0, 10),
                                0.76f - 0.05f * static_cast<float>(i), 40);
        return;
    }
    // The top 50 in two columns of 25, the player's place and neighbours below.
    const nlohmann::json& entries = top["entries"];
    for (int column = 0; column < 2; ++column) {
        engine::ui::RectTransform& col = engine::ui::stretch(
            engine::ui::createChild(*panel, column == 0 ? "Left" : "Right"),
            column == 0 ? 30.0f : 460.0f, 420, column == 0 ? 460.0f : 30.0f, 240);
        for (int i = 0; i < 25; ++i) {
            const size_t k = static_cast<size_t>(column * 25 + i);
            if (k >= entries.size() || !entries[k].is_object()) break;
            engine::ui::Text& t =
                desktop_ui::addLine(col, "Row " + std::to_string(k + 1), rowText(entries[k]),
                                    0.98f - 0.04f * static_cast<float>(i), 28);
            t.setAlignment(engine::ui::TextAnchor::MiddleLeft);
        }
    }
    if (entries.empty())
        desktop_ui::addLine(*panel, "Empty", "No verified scores yet", 0.6f, 48,
                            {0.7f, 0.75f, 0.9f, 1});
    if (!aroundBody.empty() && engine::parseJsonLimited(aroundBody, around, why) &&
        around.is_object() && around.contains("entries") && around["entries"].is_array() &&
        !around["entries"].empty()) {
        int row = 0;
        desktop_ui::addLine(*panel, "You", "Your place", 0.285f, 36, {1, 0.8f, 0.3f, 1});
        for (const nlohmann::json& e : around["entries"]) {
            if (!e.is_object() || row >= 2 * kNeighbours + 1) break;
            const bool you = e.value("you", false);
            desktop_ui::addLine(*panel, "Near " + std::to_string(row + 1), rowText(e),
                                0.255f - 0.022f * static_cast<float>(row), 28,
                                you ? engine::Color{1, 0.8f, 0.3f, 1} : engine::Color::white());
            ++row;
        }
    } else {
        desktop_ui::addLine(*panel, "You", "Your games show here once verified", 0.26f, 32,
                            {0.7f, 0.75f, 0.9f, 1});
    }
}

}  // namespace platform
