#include <ctime>
#include <string>

#include "server/store.h"

namespace hoopland::server {

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string isoTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string seasonOf(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m", &tm);
    return buf;
}

/// The rank of the entry `b` on `table`: one more than the entries ahead of it (a higher
/// score, or the same reached earlier), counted as three ranges of the board's index rather
/// than one scan.
std::string rankQuery(const std::string& table, bool seasonal) {
    const std::string same = seasonal ? "o.season = b.season AND " : "";
    const std::string from = "(SELECT count(*) FROM " + table + " o WHERE " + same;
    return "SELECT 1 + " + from + "o.score > b.score) + " + from +
           "o.score = b.score AND o.at < b.at) + " + from +
           "o.score = b.score AND o.at = b.at AND o.install_id < b.install_id), b.score, b.at "
           "FROM " +
           table + " b";
}

std::string neighboursQuery(const std::string& table, bool seasonal, bool ahead, char mark) {
    int n = 0;
    auto param = [&] {
        // Appended, not added: GCC 12's -Wrestrict misreads `string + string` here at -O3.
        std::string p(1, mark);
        p += std::to_string(++n);
        return p;
    };
    std::string where = seasonal ? "b.season = " + param() + " AND " : "";
    const std::string score = param(), at = param(), id = param(), limit = param();
    // Within the scores on the entry's side of it, what is ahead of (or not ahead of) it.
    where += ahead ? "b.score >= " + score + " AND (b.score > " + score + " OR b.at < " + at +
                         " OR (b.at = " + at + " AND b.install_id < " + id + "))"
                   : "b.score <= " + score + " AND (b.score < " + score + " OR b.at > " + at +
                         " OR (b.at = " + at + " AND b.install_id >= " + id + "))";
    return "SELECT b.install_id, i.name, b.score, b.at FROM " + table +
           " b JOIN installs i ON i.id = b.install_id WHERE " + where + " ORDER BY " +
           (ahead ? "b.score ASC, b.at DESC, b.install_id DESC"
                  : "b.score DESC, b.at ASC, b.install_id ASC") +
           " LIMIT " + limit;
}

bool validSeason(const std::string& s) {
    if (s == kAllTime) return true;
    if (s.size() != 7 || s[4] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6})
        if (s[i] < '0' || s[i] > '9') return false;
    const int month = (s[5] - '0') * 10 + (s[6] - '0');
    return month >= 1 && month <= 12;
}

}  // namespace hoopland::server
