/*
 * Keeps score lists in memory, one per board, and mirrors them to a single JSON file. The
 * constructor loads that file once; from then on memory leads, and a post sorts and trims its
 * board, then hands the whole text to the background writer. A file that cannot be used is moved
 * aside before a post can replace it, and when even the move fails, _writeBlocked keeps later
 * posts away from it.
 */
#include "platform/game_services/local_leaderboard.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/utc_text.h"
#include "engine/io/atomic_file.h"
#include "engine/io/background_writer.h"
#include "engine/io/json_limits.h"

namespace platform {
namespace {
// Written by serialize and compared by load, so raising it makes files with the old number count
// as unreadable and be moved aside.
constexpr int64_t kFormat = 1;
// Gives entries() something to refer to for an unknown board.
const std::vector<LeaderboardEntry> kNoEntries;

void sortBestFirst(std::vector<LeaderboardEntry>& v) {
    // Stable, so equal scores keep the order they were posted in.
    std::stable_sort(v.begin(), v.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) {
        return a.score > b.score;
    });
    // In a full board a new score equal to the 50th sorts in behind it as the 51st and is cut
    // here.
    if (v.size() > LocalLeaderboard::kMaxEntries) v.resize(LocalLeaderboard::kMaxEntries);
}
}  // namespace

LocalLeaderboard::LocalLeaderboard(std::string folder)
    : _path(folder.empty() ? std::string() : engine::joinPath(folder, kFileName)) {
    load();
}

std::string LocalLeaderboard::nowText() {
    return engine::utcNowIso();
}

// Looks up with find, as operator[] would create the board and serialize would then write it. The
// reference points into the stored list, so a later post to that board changes what it shows.
const std::vector<LeaderboardEntry>& LocalLeaderboard::entries(const std::string& board) const {
    auto it = _boards.find(board);
    return it == _boards.end() ? kNoEntries : it->second;
}

void LocalLeaderboard::load() {
    if (_path.empty()) return;
    engine::removeStaleTemporaries(_path);
    std::string text, error;
    const engine::ReadStatus status = engine::readWholeFile(_path, text, &error, size_t(4) << 20);
    // The normal first start: no message, and the boards stay empty.
    if (status == engine::ReadStatus::Missing) return;

    std::string problem;
    nlohmann::json j;
    if (status == engine::ReadStatus::Failed) {
        problem = error;
    } else {
        std::string parseError;
        if (!engine::parseJsonLimited(text, j, parseError))
            problem = parseError;
        else if (!j.is_object())
            problem = "not a JSON object";
        else if (!j.contains("format") || j["format"] != kFormat)
            problem = "unknown format";
        else if (!j.contains("boards") || !j["boards"].is_object())
            problem = "no \"boards\" object";
    }
    // All the failures above meet here before _boards is touched, so nothing half-read remains.
    if (!problem.empty()) {
        std::string moveError;
        const std::string aside = engine::moveAside(_path, "corrupt", &moveError);
        if (aside.empty()) {
            // Nothing clears this again, so posts stay in memory for the life of the object.
            _writeBlocked = true;
            // An error like a damaged save's: the player's scores are at stake.
            engine::log::error("leaderboard: cannot read '" + _path + "' (" + problem +
                               ") and could not move it aside (" + moveError +
                               "); scores are kept in memory only");
        } else {
            engine::log::error("leaderboard: cannot read '" + _path + "' (" + problem +
                               "); moved it to '" + aside + "', and the leaderboard starts empty");
        }
        return;
    }

    for (auto it = j["boards"].begin(); it != j["boards"].end(); ++it) {
        if (!it.value().is_array()) {
            engine::log::warning("leaderboard: " + _path + ": board \"" + it.key() +
                                 "\" is not a list; dropped");
            continue;
        }
        std::vector<LeaderboardEntry>& board = _boards[it.key()];
        for (const auto& e : it.value()) {
            // A score of 57 passes and 57.0 does not, as it parses as a floating-point number. A
            // missing date is accepted and becomes an empty string.
            if (!e.is_object() || !e.contains("score") || !e["score"].is_number_integer() ||
                (e.contains("date") && !e["date"].is_string())) {
                engine::log::warning("leaderboard: " + _path + ": a malformed entry of board \"" +
                                     it.key() + "\" was dropped");
                continue;
            }
            board.push_back({e["score"].get<int64_t>(), e.value("date", std::string())});
        }
        // The order in the file is not relied on: sorting restores best first and the size limit.
        sortBestFirst(board);
    }
}

std::string LocalLeaderboard::serialize() const {
    nlohmann::json boards = nlohmann::json::object();
    for (const auto& [id, entries] : _boards) {
        nlohmann::json list = nlohmann::json::array();
        for (const LeaderboardEntry& e : entries)
            list.push_back({{"score", e.score}, {"date", e.date}});
        boards[id] = std::move(list);
    }
    nlohmann::json j = {{"format", kFormat}, {"boards", std::move(boards)}};
    // With the replace handler, invalid UTF-8 in an id or date becomes a replacement character;
    // the default handler would throw.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool LocalLeaderboard::post(const std::string& board, int64_t score, std::string date) {
    std::vector<LeaderboardEntry>& entries = _boards[board];
    entries.push_back({score, std::move(date)});
    sortBestFirst(entries);
    // The score is already in memory by now; false also covers boards that have no file.
    if (_path.empty() || _writeBlocked) return false;
    std::string error;
    std::string folder = _path.substr(0, _path.find_last_of('/'));
    if (!engine::ensureFolder(folder, &error)) {
        engine::log::warning("leaderboard: cannot write " + _path + ": " + error);
        return false;
    }
    // The callback holds its own copy of the path and so does not need this object to be alive.
    return engine::fileWriter().write(
        _path, serialize(), [path = _path](bool ok, const std::string& error) {
            if (!ok) engine::log::warning("leaderboard: cannot write " + path + ": " + error);
        });
}

}  // namespace platform
