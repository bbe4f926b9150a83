/*
 * Queues replays of finished games, sends them to a leaderboard service and shows the service's
 * board, with the local scores as fallback. A saved replay sets _dirty; the pump, run at the end
 * of a frame, then sends one file at a time, and the answer removes it, sets it aside or schedules
 * a retry. Opening the board asks for a name first if none was chosen, then fetches two answers
 * and draws them together. Callbacks reach the object through a weak reference to _self, so one
 * that arrives after its destruction does nothing to it.
 */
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
#include "engine/input/input.h"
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
    // Empty until the service's constructor sets it, which is why stage tests it before calling.
    std::function<void()> tick;
};

// Lower case only, which matches what fresh() produces; "AB" would fail.
bool hexOf(const std::string& s, size_t n) {
    return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Compares plain ASCII ranges, so the locale plays no part and the bytes of an accented UTF-8
// letter are refused.
bool nameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == '_' || c == '-';
}

constexpr size_t kShortestName = 3, kLongestName = 16;
const engine::Color kDim{0.7f, 0.75f, 0.9f, 1};
const engine::Color kProblem{1, 0.55f, 0.45f, 1};
const char* const kNameRule = "3 to 16 letters, digits, spaces or . _ -";

/// The panel's inner rectangle, where its lines and buttons go.
engine::ui::RectTransform* panelRect(engine::GameObject* overlay) {
    // Callers pass what a weak reference yields, so null is the ordinary case of a panel closed in
    // the meantime; they return early on it.
    engine::GameObject* p = overlay ? overlay->find("Panel") : nullptr;
    return p ? p->getComponent<engine::ui::RectTransform>() : nullptr;
}

// Rank 3, name Ann and score 57 give "3.  Ann  57". With the name cut to 16 bytes and at most 20
// characters for each number, the longest row takes 62 bytes with its terminator, within the
// buffer.
std::string rowText(const nlohmann::json& e) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".  %s  %" PRId64, e.value("rank", int64_t(0)),
                  e.value("name", std::string("?")).substr(0, 16).c_str(),
                  e.value("score", int64_t(0)));
    return buf;
}

}  // namespace

// An empty result means the name is fine. The length test has to come first, because front() and
// back() need a name that is not empty.
std::string leaderboardNameProblem(const std::string& name) {
    if (name.size() < kShortestName) return "At least 3 characters";
    if (name.size() > kLongestName) return "At most 16 characters";
    if (name.front() == ' ' || name.back() == ' ') return "No space at the start or the end";
    if (!std::all_of(name.begin(), name.end(), nameCharacter))
        return "Only letters, digits, spaces and . _ -";
    return {};
}

// One "key value" pair on a line, the form parse reads back; a key added here must be added there
// too, as parse rejects lines it does not know.
std::string LeaderboardIdentity::serialize() const {
    return "id " + id + "\nsecret " + secret + "\nname " + name + "\nregistered " +
           (registered ? "1" : "0") + "\nnamed " + (named ? "1" : "0") + "\n";
}

// Starts from default values, so nothing of an earlier identity survives. On failure the fields
// may be partly filled, and the constructor then replaces them with a fresh identity.
bool LeaderboardIdentity::parse(const std::string& text, std::string& error) {
    *this = LeaderboardIdentity();
    std::istringstream in(text);
    bool sawRegistered = false;
    for (std::string line; std::getline(in, line);) {
        // Splits at the first space only, so "name Player 3f0a" gives the key "name" and the value
        // "Player 3f0a". A line without a space becomes a key with an empty value.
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
        else if (key == "named" && (value == "0" || value == "1"))
            named = value == "1";  // missing in files from before the name entry: not chosen
        else
            return error = "unknown line '" + line.substr(0, 40) + "'", false;
    }
    // These lengths are the ones fresh() generates, and the two have to change together.
    if (!hexOf(id, 32)) return error = "the id is not 32 hexadecimal digits", false;
    if (!hexOf(secret, 64)) return error = "the secret is not 64 hexadecimal digits", false;
    if (!leaderboardNameProblem(name).empty())
        return error = "the name '" + name.substr(0, 40) +
                       "' is not 3 to 16 letters, digits, spaces or ._-",
               false;
    // A file cut short before this line is treated as damaged instead of passing for an
    // unregistered install.
    if (!sawRegistered) return error = "the registered line is missing", false;
    return true;
}

// Sets the id, secret and a provisional name; registered and named keep their default values.
LeaderboardIdentity LeaderboardIdentity::fresh() {
    std::random_device rd;  // the system's random source
    // Each draw adds eight digits, zero-padded by %08x, so 32 digits take four draws and 64 take
    // eight. The final substr matters only for lengths that are not a multiple of eight.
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
    // An id starting with 3f0a gives "Player 3f0a", 11 characters, which meets the name rule and
    // so can be read back by parse.
    i.name = "Player " + i.id.substr(0, 4);
    return i;
}

// Members initialise in the order the class declares them, so _local has to come before _folder
// there: it reads folder before the move empties it. Trailing slashes are stripped from the
// address because the request paths bring their own.
OnlineGameServices::OnlineGameServices(engine::World& world, std::string folder, std::string url,
                                       WebRequests* web)
    : _world(world),
      _local(world, folder),
      _folder(std::move(folder)),
      _url(std::move(url)),
      _web(web),
      _self(std::make_shared<OnlineGameServices*>(this)) {
    while (!_url.empty() && _url.back() == '/') _url.pop_back();
    // Without a folder this stays empty, which makes gameFinished and pump return at once: nothing
    // is queued or sent.
    if (!_folder.empty()) _queueFolder = engine::joinPath(_folder, kQueueFolder);
    const std::string path =
        _folder.empty() ? std::string() : engine::joinPath(_folder, kIdentityFile);
    // Receives the reason from the read or from parse, whichever fails, for the one warning below.
    std::string bytes, why;
    const engine::ReadStatus status =
        path.empty() ? engine::ReadStatus::Missing : engine::readWholeFile(path, bytes, &why, 4096);
    if (status == engine::ReadStatus::Ok && _identity.parse(bytes, why)) {
        // kept
    } else {
        // A missing file is the ordinary first start and gets no warning; only a file that exists
        // but cannot be used is moved aside, before saveIdentity writes to its path.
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
    // The world's system may outlive this object, hence the weak reference: once _self is gone,
    // the tick does nothing.
    world.system<LeaderboardPump>().tick = [self = std::weak_ptr<OnlineGameServices*>(_self)] {
        if (auto s = self.lock()) (*s)->pump();
    };
}

OnlineGameServices::~OnlineGameServices() {
    // The pump's call holds only a weak reference to this.
    releaseKeyboard();
    // The name keys reach this object only through _self, so a panel left open would have keys
    // that do nothing.
    if (engine::GameObject* p = _panel.get()) p->destroy();
}

void OnlineGameServices::saveIdentity() {
    // Without a folder the identity lasts only as long as this object.
    if (_folder.empty()) return;
    // The secret is written at once and synchronously: a run signed with it must never go out
    // before the key that checks it is kept.
    std::string why;
    if (!engine::writeFileAtomically(engine::joinPath(_folder, kIdentityFile),
                                     _identity.serialize(), &why))
        engine::log::warning("leaderboard: the identity cannot be kept: " + why);
}

// Only saves the replay and marks the queue; the sending is left to a later pump, so the end of a
// game does not wait for the network.
void OnlineGameServices::gameFinished(int64_t score) {
    if (_queueFolder.empty()) return;
    std::weak_ptr<OnlineGameServices*> self = _self;
    _world.system<engine::ReplaySaver>().save(
        _queueFolder, [self, score](bool ok, const std::string& fileOrError) {
            // The save may finish after this object is gone; the file then simply stays in the
            // queue folder.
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

// Lists the files lying directly in the queue folder, so those moved to its "refused" subfolder
// are not picked up again. A folder that does not exist sets ec and gives an empty list.
std::vector<std::string> OnlineGameServices::queued() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(_queueFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code fileEc;
        // ".replay" is seven characters long, so a file with nothing before the ending does not
        // count.
        if (name.size() > 7 && name.ends_with(".replay") && it->is_regular_file(fileEc))
            names.push_back(name);
    }
    // Directory order is unspecified; sorting makes a retry take the same file again as long as no
    // earlier name has joined the queue.
    std::sort(names.begin(), names.end());
    return names;
}

void OnlineGameServices::pump() {
    // A panel taken away by anyone (not only its Close) hands the keyboard back.
    if (_holdsKeyboard && !_nameEntry.get()) releaseKeyboard();
    // One request at a time: until sent() clears _sending, no other run starts.
    if (_sending || !_web || _queueFolder.empty()) return;
    // After a failure only the clock decides, so a newly queued game does not cut the wait short.
    // Without failures the folder is listed only when _dirty says something changed, not on each
    // frame.
    if (_failures > 0 ? std::chrono::steady_clock::now() < _retryAt : !_dirty) return;
    // Cleared before the call, because sendNext can reach sent() directly, which sets it again for
    // the next file; clearing it afterwards would lose that.
    _dirty = false;
    sendNext();
}

void OnlineGameServices::sendNext() {
    const std::vector<std::string> names = queued();
    if (names.empty()) return;
    const std::string file = engine::joinPath(_queueFolder, names.front());
    std::string body, why;
    // The read limit is one byte above the largest run, so a file of 524288 bytes fits and one of
    // 524289 shows up in the size test. The 413 made up here counts as a refusal in sent(), which
    // takes the file out of the queue instead of retrying it.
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
    // The signature is computed over post.body, since body was moved from just above; it has to
    // cover exactly the bytes that are posted.
    post.headers = {{"X-Hoopland-Install", _identity.id},
                    {"X-Hoopland-Signature", hmacSha256Hex(_identity.secret, post.body)},
                    {"X-Hoopland-Name", _identity.name}};
    // The secret itself travels only until a run has been accepted; after that the signature alone
    // goes along.
    if (!_identity.registered) post.headers.emplace_back("X-Hoopland-Register", _identity.secret);
    WebLimits limits;
    limits.maxBodyBytes = 64 * 1024;
    limits.timeout = std::chrono::milliseconds(30000);
    // Set before the post: if the answer came during the call, setting it afterwards would leave
    // it true and stop the queue.
    _sending = true;
    std::weak_ptr<OnlineGameServices*> self = _self;
    _web->post(post, limits, [self, file](WebResponse r) {
        if (auto s = self.lock()) (*s)->sent(file, r);
    });
}

// Settles one attempt in one of three ways: accepted and deleted, refused and moved aside, or left
// in place for a retry. Also called by sendNext for a file it does not post.
void OnlineGameServices::sent(const std::string& file, const WebResponse& r) {
    _sending = false;
    std::error_code ec;
    if (r.ok) {
        fs::remove(file, ec);
        // Saved on the first accepted run only, so that later starts no longer send the secret.
        if (!_identity.registered) {
            _identity.registered = true;
            saveIdentity();
        }
        _failures = 0;
        _dirty = true;  // the next one, if any
        engine::log::info("leaderboard: sent " + fs::path(file).filename().string());
        return;
    }
    // 408 (timeout) and 429 (too many requests) pass with time and are retried like a 503; other
    // 4xx answers, such as 413, would come again for the same file.
    const bool refused = r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429;
    if (refused) {
        // The service will never take this run: kept for a look, out of the queue.
        const std::string aside = engine::joinPath(_queueFolder, "refused");
        std::string why;
        if (engine::ensureFolder(aside, &why))
            fs::rename(file, engine::joinPath(aside, fs::path(file).filename().string()), ec);
        engine::log::warning("leaderboard: the service refused " +
                             fs::path(file).filename().string() + ": " + r.error);
        // Lets the pump go on to the next file, so one refused run does not hold up those behind
        // it.
        _dirty = true;
        return;
    }
    ++_failures;
    // The wait doubles with each failure in a row: 2 s, 4 s, 8 s, up to 256 s at the eighth, then
    // 300 s, as 512 is above the limit. Capping the exponent at 9 keeps the shift from overflowing
    // however long the service is away.
    const int delay = std::min(kMaxRetrySeconds, 1 << std::min(_failures, 9));
    // A steady clock, so that a change of the system time neither skips nor stretches the wait.
    _retryAt = std::chrono::steady_clock::now() + std::chrono::seconds(delay);
    engine::log::info("leaderboard: not sent (" + r.error + "); trying again in " +
                      std::to_string(delay) + " s");
}

void OnlineGameServices::showLeaderboardUI(const std::string& leaderboardId) {
    // Needed only for the offline list: the requests to the service name no board.
    _leaderboardId = leaderboardId;
    // A second call replaces an open panel, and the keyboard goes back first in case that panel
    // was showing its name entry.
    releaseKeyboard();
    if (engine::GameObject* open = _panel.get()) open->destroy();
    // The same panel and Close button as the local board's, whatever arrives: a replay of this
    // game (which has no service) sees the same buttons in the same places, and Escape closes
    // both. The name entry adds buttons nowhere the local board has one, and while it is shown
    // the keys are its own (see InputSystem::setTextField), so a replay meets none of them.
    desktop_ui::Overlay o = desktop_ui::createOverlay(_world, "Leaderboard", {900, 1400});
    desktop_ui::addLine(*o.panel, "Title", "Leaderboard", 0.92f, 80);
    engine::ui::Button& close =
        desktop_ui::addButton(*o.panel, "Close", "Close", {0.5f, 0}, {0, 110}, {360, 110});
    close.focusRole = engine::ui::Button::FocusRole::Back;
    engine::Weak<engine::GameObject> panel(&o.object());
    std::weak_ptr<OnlineGameServices*> self = _self;
    // Holds its own weak reference to the panel instead of reading _panel, which may by then refer
    // to a newer one. The panel closes even when the service is gone.
    close.onClick.add([self, panel] {
        if (auto s = self.lock()) (*s)->releaseKeyboard();
        if (engine::GameObject* p = panel.get()) p->destroy();
    });
    _panel = panel;
    // The board is then started by confirmName, once the entry is answered.
    if (!_identity.named) return showNameEntry();
    startBoard();
}

// Builds the entry as a child of the panel, so that it can be removed alone and the board drawn in
// its place. The drawn keys and the keyboard both end in type() and confirmName(), which keeps the
// rules in one place.
void OnlineGameServices::showNameEntry() {
    engine::ui::RectTransform* panel = panelRect(_panel.get());
    if (!panel) return;
    engine::ui::RectTransform& entry =
        engine::ui::stretch(engine::ui::createChild(*panel, "Name entry"));
    // Tells pump, showTyped and confirmName whether the entry is still there.
    _nameEntry = engine::Weak<engine::GameObject>(&entry.gameObject());
    _typing = _identity.name;
    _capitals = true;
    desktop_ui::addLine(entry, "Prompt", "Choose your name for the board", 0.84f, 44, kDim);
    // Left empty until showTyped fills it. That method finds "Typed", "Rule" and the "Key "
    // buttons by name, so the names must match in both places.
    desktop_ui::addLine(entry, "Typed", "", 0.745f, 64);
    desktop_ui::addLine(entry, "Rule", kNameRule, 0.665f, 32, kDim);

    // Drawn keys, for a touch screen (the page has no text box over its canvas): four rows of
    // ten, then the case, a space, a delete and OK, all above the Close button.
    std::weak_ptr<OnlineGameServices*> self = _self;
    // They are out of the focus order: a keyboard types and a gamepad's A and B take or keep
    // the name, so focus reaches only Close, as on the local board a replay shows.
    auto onPress = [self](engine::ui::Button& b, std::function<void(OnlineGameServices&)> act) {
        b.focusRole = engine::ui::Button::FocusRole::Skip;
        b.onClick.add([self, act] {
            if (auto s = self.lock()) act(**s);
        });
    };
    const char* const rows[] = {"1234567890", "QWERTYUIOP", "ASDFGHJKL.", "ZXCVBNM_-"};
    for (int row = 0; row < 4; ++row) {
        const std::string keys = rows[row];
        // The rows sit at 690, 580, 470 and 360, and the fifth row, with Space and OK, follows at
        // 250.
        const float y = 690 - 110 * static_cast<float>(row);
        for (size_t i = 0; i < keys.size(); ++i) {
            const char c = keys[i];
            // Centres the row: with ten keys, i = 0 gives (0 - 4.5) * 88 = -396 and i = 9 gives
            // 396. Keys 70 wide leave gaps of 18.
            const float x =
                (static_cast<float>(i) - (static_cast<float>(keys.size()) - 1) / 2) * 88;
            engine::ui::Button& key =
                desktop_ui::addButton(entry, std::string("Key ") + c, std::string(1, c), {0.5f, 0},
                                      {x, y}, {70, 80}, {0.25f, 0.3f, 0.5f, 1});
            onPress(key, [c](OnlineGameServices& me) {
                // The case is looked up at the press, not when the key is built, so Q types "q"
                // once _capitals is off; digits and signs are unaffected.
                const bool letter = c >= 'A' && c <= 'Z';
                me.type(
                    std::string(1, letter && !me._capitals ? static_cast<char>(c - 'A' + 'a') : c));
            });
        }
    }
    // Taken as centres, the positions and widths of this row leave gaps of 20 between its four
    // buttons; changing one width means moving its neighbours.
    onPress(desktop_ui::addButton(entry, "Case", "Aa", {0.5f, 0}, {-360, 250}, {140, 80},
                                  {0.25f, 0.3f, 0.5f, 1}),
            [](OnlineGameServices& me) {
                me._capitals = !me._capitals;
                me.showTyped();
            });
    onPress(desktop_ui::addButton(entry, "Space", "Space", {0.5f, 0}, {-135, 250}, {270, 80},
                                  {0.25f, 0.3f, 0.5f, 1}),
            [](OnlineGameServices& me) { me.type(" "); });
    // Sends the same backspace character that type() handles for typed text, so deleting has one
    // path.
    onPress(desktop_ui::addButton(entry, "Delete", "Del", {0.5f, 0}, {90, 250}, {140, 80},
                                  {0.25f, 0.3f, 0.5f, 1}),
            [](OnlineGameServices& me) { me.type("\b"); });
    onPress(desktop_ui::addButton(entry, "OK", "OK", {0.5f, 0}, {305, 250}, {250, 80}),
            [](OnlineGameServices& me) { me.confirmName(false); });
    // Must follow the building of the lines and keys, as it fills in what it finds by name.
    showTyped();

    // A keyboard types into the name: Enter takes it, Escape keeps the name offered.
    _world.system<engine::InputSystem>().setTextField(
        [self](const std::string& typed, const engine::KeyEvent* key) {
            auto s = self.lock();
            if (!s) return;
            OnlineGameServices& me = **s;
            // Without a key event the call carries typed text; with one it is a key press or
            // release.
            if (!key) return me.type(typed);
            // Only the press counts; otherwise the release of the same key would answer a second
            // time.
            if (!key->down) return;
            if (key->key == engine::Key::Enter) me.confirmName(false);
            if (key->key == engine::Key::Escape) me.confirmName(true);
        });
    // Records that the text field is ours, so that releaseKeyboard knows there is something to
    // give back.
    _holdsKeyboard = true;
}

// Goes character by character, so unfit ones are skipped and the rest kept: "a#b" adds "ab". Text
// beyond 16 characters is dropped, and a delete on an empty name does nothing. The shortest length
// and the spaces at the ends are left to confirmName, since a half-typed name may break those
// rules.
void OnlineGameServices::type(const std::string& typed) {
    for (char c : typed) {
        if (c == '\b') {
            if (!_typing.empty()) _typing.pop_back();
        } else if (nameCharacter(c) && _typing.size() < kLongestName) {
            _typing += c;
        }
    }
    showTyped();
}

// Redraws the typed name, the line below it and the letter keys. Since type() calls it without a
// problem, the next key pressed puts the plain rule back in place of an error.
void OnlineGameServices::showTyped(const std::string& problem) {
    engine::GameObject* entry = _nameEntry.get();
    if (!entry) return;
    // The underscore is a cursor for display only and is not part of _typing.
    if (engine::GameObject* t = entry->find("Typed"))
        t->getComponent<engine::ui::Text>()->setText(_typing + "_");
    if (engine::GameObject* r = entry->find("Rule")) {
        auto* text = r->getComponent<engine::ui::Text>();
        text->setText(problem.empty() ? kNameRule : problem);
        text->setColor(problem.empty() ? kDim : kProblem);
    }
    // Only the labels change with the case; the objects keep their capital names, such as "Key Q",
    // which is how they are found here.
    for (char c = 'A'; c <= 'Z'; ++c)
        if (engine::GameObject* k = entry->find(std::string("Key ") + c))
            if (auto* label = desktop_ui::buttonLabel(*k->getComponent<engine::ui::Button>()))
                label->setText(std::string(1, _capitals ? c : static_cast<char>(c - 'A' + 'a')));
}

// Takes the typed name, or with keepOld the one already held. A name that breaks the rule leaves
// the entry open with the reason shown; otherwise the entry closes and the board follows.
void OnlineGameServices::confirmName(bool keepOld) {
    // An answer that arrives after the entry has gone is ignored, so the board is not started
    // twice.
    if (!_nameEntry.get()) return;
    if (!keepOld) {
        const std::string problem = leaderboardNameProblem(_typing);
        if (!problem.empty()) return showTyped(problem);
    }
    // Has to be worked out before the next line makes the two names equal.
    const bool renamed = !keepOld && _typing != _identity.name;
    if (renamed) _identity.name = _typing;
    // Set for a kept name too, so that the question is not asked at the next opening.
    _identity.named = true;
    saveIdentity();
    releaseKeyboard();
    if (engine::GameObject* entry = _nameEntry.get()) entry->destroy();
    // Cleared at once, so that the entry counts as gone whenever the destroyed object really
    // disappears.
    _nameEntry = {};
    // The board's name changes with the next run anyway (every run carries it); a registered
    // install tells the service now, so the board shows it at once.
    if (!renamed || !_identity.registered || !_web) return startBoard();
    WebPost post;
    post.url = _url + "/v1/name";
    post.body = _identity.name;
    // Signed over the body, here the bare name, in the same way as a run.
    post.headers = {{"X-Hoopland-Install", _identity.id},
                    {"X-Hoopland-Signature", hmacSha256Hex(_identity.secret, post.body)}};
    WebLimits limits;
    limits.maxBodyBytes = 16 * 1024;
    limits.timeout = std::chrono::milliseconds(10000);
    std::weak_ptr<OnlineGameServices*> self = _self;
    // The board is fetched only after the answer, so that it can already carry the new name; a
    // failure is logged and the board loads all the same.
    _web->post(post, limits, [self](WebResponse r) {
        auto s = self.lock();
        if (!s) return;
        if (!r.ok)
            engine::log::info("leaderboard: the new name goes with the next run (" + r.error + ")");
        (*s)->startBoard();
    });
}

void OnlineGameServices::releaseKeyboard() {
    // Makes repeated calls harmless and leaves alone a text field that this object did not set.
    if (!_holdsKeyboard) return;
    _holdsKeyboard = false;
    _world.system<engine::InputSystem>().setTextField({});
}

// Asks for the top rows, then for the player's surroundings, and draws once both answers are in.
// Every path that still has a panel ends in fillPanel, which takes the loading line away.
void OnlineGameServices::startBoard() {
    engine::ui::RectTransform* panel = panelRect(_panel.get());
    if (!panel) return;
    desktop_ui::addLine(*panel, "Status", "Loading the global board...", 0.6f, 44, kDim);
    if (!_web) return fillPanel({}, {}, false);
    WebLimits limits;
    limits.maxBodyBytes = 256 * 1024;
    limits.timeout = std::chrono::milliseconds(10000);
    std::weak_ptr<OnlineGameServices*> self = _self;
    // Keeps the first answer until the second arrives; shared, because the two callbacks run after
    // this function has returned.
    auto top = std::make_shared<std::string>();
    _web->get(_url + "/v1/top?n=" + std::to_string(kTopRows), limits,
              [self, top, limits](WebResponse r) {
                  auto s = self.lock();
                  if (!s) return;
                  OnlineGameServices& me = **s;
                  // With the panel closed, fillPanel finds nothing to fill, and the second request
                  // is spared.
                  if (!r.ok || !me._panel.get()) return me.fillPanel({}, {}, false);
                  *top = std::move(r.body);
                  // If this one fails, the top list is still shown; only the player's own section
                  // goes without rows.
                  me._web->get(me._url + "/v1/around?player=" + me._identity.id +
                                   "&n=" + std::to_string(kNeighbours),
                               limits, [self, top](WebResponse a) {
                                   if (auto s2 = self.lock())
                                       (*s2)->fillPanel(*top, a.ok ? a.body : std::string(), true);
                               });
              });
}

// Draws the board from the two answers, or the local scores when online is false. The panel may
// have been closed while the requests ran, hence the test at the start.
void OnlineGameServices::fillPanel(const std::string& topBody, const std::string& aroundBody,
                                   bool online) {
    engine::ui::RectTransform* panel = panelRect(_panel.get());
    if (!panel) return;
    if (engine::GameObject* status = panel->gameObject().find("Status")) status->destroy();
    nlohmann::json top, around;
    std::string why;
    // An answer that cannot be used turns online off, so broken text and a missing list end in the
    // same offline view as a failed request.
    if (online && !engine::parseJsonLimited(topBody, top, why)) online = false;
    if (online && (!top.is_object() || !top.contains("entries") || !top["entries"].is_array()))
        online = false;
    if (!online) {
        // Offline: the player's own best scores, as the local board keeps them.
        desktop_ui::addLine(*panel, "Offline", "Offline: your best scores", 0.8f, 44, kDim);
        const std::vector<LeaderboardEntry>& entries = _local.leaderboard().entries(_leaderboardId);
        if (entries.empty())
            desktop_ui::addLine(*panel, "Empty", "No scores yet", 0.6f, 48, {0.7f, 0.75f, 0.9f, 1});
        // A score of 57 gives "1.   57   2025-01-31": the first ten characters of the stored date
        // are the day.
        for (size_t i = 0; i < entries.size() && i < DesktopGameServices::kShownRows; ++i)
            desktop_ui::addLine(*panel, "Row " + std::to_string(i + 1),
                                std::to_string(i + 1) + ".   " + std::to_string(entries[i].score) +
                                    "   " + entries[i].date.substr(0, 10),
                                0.76f - 0.05f * static_cast<float>(i), 40);
        desktop_ui::addLine(*panel, "Name", "Playing as " + _identity.name, 0.24f, 36, kDim);
        return;
    }
    // The top 50 in two columns of 25, the player's place and neighbours below.
    const nlohmann::json& entries = top["entries"];
    for (int column = 0; column < 2; ++column) {
        engine::ui::RectTransform& col = engine::ui::stretch(
            engine::ui::createChild(*panel, column == 0 ? "Left" : "Right"),
            column == 0 ? 30.0f : 460.0f, 420, column == 0 ? 460.0f : 30.0f, 240);
        for (int i = 0; i < 25; ++i) {
            // Column 1 with i = 0 gives 25, which is shown as "Row 26". With 30 entries the left
            // column is full and the right one holds five.
            const size_t k = static_cast<size_t>(column * 25 + i);
            // Running out of entries ends the column; so does an entry that is not an object.
            if (k >= entries.size() || !entries[k].is_object()) break;
            engine::ui::Text& t =
                desktop_ui::addLine(col, "Row " + std::to_string(k + 1), rowText(entries[k]),
                                    0.98f - 0.04f * static_cast<float>(i), 28);
            t.setAlignment(engine::ui::TextAnchor::MiddleLeft);
        }
    }
    // An empty list is a valid answer, and so is told apart from being offline.
    if (entries.empty())
        desktop_ui::addLine(*panel, "Empty", "No verified scores yet", 0.6f, 48,
                            {0.7f, 0.75f, 0.9f, 1});
    // Empty when the second request failed. That case, unreadable text and an empty list all lead
    // to the line in the else branch.
    if (!aroundBody.empty() && engine::parseJsonLimited(aroundBody, around, why) &&
        around.is_object() && around.contains("entries") && around["entries"].is_array() &&
        !around["entries"].empty()) {
        int row = 0;
        desktop_ui::addLine(*panel, "You", "Your place, " + _identity.name, 0.285f, 36,
                            {1, 0.8f, 0.3f, 1});
        for (const nlohmann::json& e : around["entries"]) {
            // Room for kNeighbours rows on either side and the player between them; a value of 2
            // would allow five rows. A longer answer is cut here, so the rows cannot run on down
            // the panel.
            if (!e.is_object() || row >= 2 * kNeighbours + 1) break;
            // The service marks the player's own row, which gets the colour of the heading; a row
            // without the mark counts as someone else's.
            const bool you = e.value("you", false);
            desktop_ui::addLine(*panel, "Near " + std::to_string(row + 1), rowText(e),
                                0.255f - 0.022f * static_cast<float>(row), 28,
                                you ? engine::Color{1, 0.8f, 0.3f, 1} : engine::Color::white());
            ++row;
        }
    } else {
        desktop_ui::addLine(*panel, "You", _identity.name + ": your games show here once verified",
                            0.26f, 32, kDim);
    }
}

}  // namespace platform
