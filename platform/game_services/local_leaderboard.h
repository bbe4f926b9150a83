#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {

struct LeaderboardEntry {
    int64_t score = 0;
    std::string date;  // UTC, "2025-01-31T12:00:00Z"
    bool operator==(const LeaderboardEntry&) const = default;
};

/// The desktop's leaderboards, kept in one file of the save folder:
///   {"format": 1, "boards": {"<leaderboard id>": [{"score": 57, "date": "2025-01-31T12:00:00Z"}]}}
/// Each board holds its best scores, best first (equal scores: the earlier first).
///
/// Reading never fails: a file that cannot be parsed is moved aside (logged) and the boards
/// start empty; a malformed entry is dropped with a warning and the good ones are kept. Every
/// post is written at once, atomically.
class LocalLeaderboard {
  public:
    static constexpr const char* kFileName = "leaderboard.json";
    static constexpr size_t kMaxEntries = 50;

    /// Opens `folder`/leaderboard.json; an empty folder keeps the boards in memory only.
    explicit LocalLeaderboard(std::string folder);

    const std::string& path() const { return _path; }
    /// Best first; empty for a board without scores.
    const std::vector<LeaderboardEntry>& entries(const std::string& board) const;
    /// Adds the score to the board (kept when it is among the best kMaxEntries) and writes the
    /// file; false when it could not be written (logged; the score stays in memory).
    bool post(const std::string& board, int64_t score, std::string date);

    /// The current UTC time in the entries' form.
    static std::string nowText();

    /// The file's text as a post would write it.
    std::string serialize() const;

  private:
    void load();

    std::string _path;
    std::map<std::string, std::vector<LeaderboardEntry>> _boards;
    bool _writeBlocked = false;  // an unreadable file could not be moved aside
};

}  // namespace platform
