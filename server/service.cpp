/*
 * Turns HTTP requests into calls on a Store and a Verifier, and their results into JSON or one
 * HTML page. The constructor registers the routes; bind() must then succeed before run() serves
 * them until stop(). A submitted run passes the address limit, its signature, the install limit
 * and checkRun before it is queued in the store and the verifier is woken; the client reads the
 * outcome later by run id. Handlers run on several threads at once and share the store, the
 * verifier and both rate limiters. An exception thrown in a handler ends as a 503.
 */
#include "server/service.h"

#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/leaderboards/hmac.h"
#include "server/submission.h"

namespace hoopland::server {
namespace {

using nlohmann::json;

// dump() throws when a string is not valid UTF-8; inside a route that exception reaches the
// exception handler below and becomes a 503.
void answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

// Returns void, so a handler can write "return refuse(...)" to answer and leave in one statement.
// `code` is the fixed word a client can test, `reason` the sentence for a person.
void refuse(httplib::Response& res, int status, const std::string& code,
            const std::string& reason) {
    answer(res, status, json{{"error", code}, {"reason", reason}});
}

// The entry's installId is left out on purpose of the answer's shape: a board row shows a name,
// not an id. `verified` can be a constant because the boards hold scores of verified runs only.
json entryJson(const BoardEntry& e) {
    return json{{"rank", e.rank},
                {"name", e.name},
                {"score", e.score},
                {"verified", true},
                {"at", isoTime(e.at)}};
}

// Works in one pass over the input, so the ampersands it adds are not escaped again: "A&B" gives
// "A&amp;B". Bytes outside the five cases are copied as they are, which keeps UTF-8 names whole.
std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Accepts exactly n lower-case digits; "AB" fails for n = 2 while "ab" passes. Callers use 64, the
// length of a 32-byte SHA-256 value in hexadecimal.
bool isHex(const std::string& s, size_t n) {
    if (s.size() != n) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

/// A whole number in [lo, hi] from a query value; `fallback` when absent.
bool queryInt(const httplib::Request& req, const char* key, int lo, int hi, int fallback,
              int& out) {
    // The comma expression stores the fallback and then returns true. The fallback is not checked
    // against lo and hi, so callers must pass one inside the range.
    if (!req.has_param(key)) return out = fallback, true;
    const std::string v = req.get_param_value(key);
    // Digits only, so "-1", "+5" and "1e2" are refused, and at most six of them, so stoi below
    // sees 999999 at the largest and cannot overflow or throw. Leading zeros pass: "007" is 7.
    if (v.empty() || v.size() > 6 ||
        !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = std::stoi(v);
    // `out` has already been written when the range test fails, so a caller must not use it after
    // false.
    return out >= lo && out <= hi;
}

/// The board asked for: `season` ("2027-01" or "all"), the current season when absent.
bool querySeason(const httplib::Request& req, std::string& out) {
    // A season that is present but empty is not replaced by the current one; it goes to
    // validSeason as it stands.
    out = req.has_param("season") ? req.get_param_value("season") : seasonOf(nowSeconds());
    return validSeason(out);
}

void refuseSeason(httplib::Response& res) {
    refuse(res, 400, "bad_season",
           std::string("season is a month as YYYY-MM (\"2027-01\"), or \"") + kAllTime +
               "\" for all time");
}

}  // namespace

// Refills the key's bucket for the time passed, then takes one token if a whole one is there. At
// 30 per minute the rate is 0.5 tokens a second: a bucket emptied by its burst of 10 holds 0.5 one
// second later, so the call is refused with retryAfter 1. A refused call costs no token, and
// retryAfter is written only on refusal.
bool RateLimiter::take(const std::string& key, int& retryAfter) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(_mutex);
    // The sweep bounds the map's growth without changing an answer: a key dropped when full gets a
    // full bucket again on its next call. With a burst of 10 at 0.5 tokens a second, an empty
    // bucket becomes removable after 20 seconds.
    if (_buckets.size() > 100000) {
        // Full buckets hold nothing worth keeping.
        for (auto it = _buckets.begin(); it != _buckets.end();) {
            const double t = it->second.tokens +
                             std::chrono::duration<double>(now - it->second.at).count() * _rate;
            it = t >= _burst ? _buckets.erase(it) : std::next(it);
        }
    }
    // try_emplace leaves an existing bucket alone. A new one starts full with `at` equal to now,
    // so the refill below adds nothing to it.
    auto [it, fresh] = _buckets.try_emplace(key, Bucket{_burst, now});
    Bucket& b = it->second;
    b.tokens =
        std::min(_burst, b.tokens + std::chrono::duration<double>(now - b.at).count() * _rate);
    // Moved forward on refusals too; otherwise the next call would credit the same seconds a
    // second time.
    b.at = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    // Adding 0.999 before the cast rounds up to whole seconds: 0 tokens at 0.5 a second gives
    // 2.999, so 2. The floor of 1e-9 avoids dividing by zero when the rate is 0, and the result,
    // about a billion, still fits an int.
    retryAfter = std::max(1, static_cast<int>((1 - b.tokens) / std::max(_rate, 1e-9) + 0.999));
    return false;
}

// Store and verifier are kept by reference and must outlive the service. The handlers made in
// routes() capture `this`, so the object must stay alive while requests are served, and _http must
// exist before routes() is called.
Service::Service(Store& store, Verifier& verifier, ServiceOptions options)
    : _store(store),
      _verifier(verifier),
      _options(options),
      _http(std::make_unique<httplib::Server>()),
      _perInstall(options.installPerMinute, options.installBurst),
      _perAddress(options.addressPerMinute, options.addressBurst) {
    routes();
}

// Defined here because the header only forward-declares httplib::Server, and unique_ptr needs the
// complete type to delete it.
Service::~Service() = default;

// Port 0 lets the system pick a free port, which port() then reports. A fixed port that cannot be
// bound gives -1, so both kinds of failure meet in the one test below.
bool Service::bind(std::string& error) {
    _port = _options.port == 0
                ? _http->bind_to_any_port(_options.host)
                : (_http->bind_to_port(_options.host, _options.port) ? _options.port : -1);
    if (_port <= 0)
        return error = "cannot listen on " + _options.host + ":" + std::to_string(_options.port),
               false;
    return true;
}

// Blocks the calling thread. It serves the socket that bind() opened, so bind() must have returned
// true first.
void Service::run() {
    _http->listen_after_bind();
}

void Service::stop() {
    _http->stop();
}

void Service::routes() {
    httplib::Server& s = *_http;
    const int threads = _options.httpThreads;
    // httplib takes ownership of the returned pool. `threads` is captured by value because the
    // lambda runs after routes() has returned.
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // A larger body is refused by httplib with 413 before a route handler runs; the error handler
    // below gives that answer its JSON.
    s.set_payload_max_length(kMaxRunBytes);
    // Ten seconds to read and to write, so a stalled client does not hold one of the pool's
    // threads for good.
    s.set_read_timeout(10, 0);
    s.set_write_timeout(10, 0);
    // The browser build submits from the page's own origin.
    s.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                           {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
                           {"Access-Control-Allow-Headers",
                            "Content-Type, X-Hoopland-Install, X-Hoopland-Signature, "
                            "X-Hoopland-Name, X-Hoopland-Register"},
                           {"Access-Control-Max-Age", "600"}});
    // Answers a browser's preflight for every path; the permissions themselves are in the default
    // headers above.
    s.Options(R"(/.*)", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // httplib calls this for error statuses that a route set as well, so without this test the
        // body written by refuse() would be replaced.
        if (!res.body.empty()) return;
        if (res.status == 413)
            refuse(res, 413, "too_large",
                   "the run is larger than " + std::to_string(kMaxRunBytes) + " bytes");
        else if (res.status == 404)
            refuse(res, 404, "not_found", "no such endpoint");
        else
            refuse(res, res.status, "error", "HTTP " + std::to_string(res.status));
    });
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            std::string what = "unknown";
            try {
                // An exception_ptr can be examined only by throwing it again. What is not a
                // std::exception keeps the text "unknown".
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "server: %s\n", what.c_str());
            // The details go to stderr and the client gets a general answer. A store failure
            // during a submission ends here, so the run is never acknowledged as queued.
            refuse(res, 503, "unavailable", "the service cannot answer now");
        });

    // Touches neither store nor verifier: it shows that the HTTP side answers, not that the
    // database does.
    s.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain");
    });

    s.Post("/v1/runs", [this](const httplib::Request& req, httplib::Response& res) {
        int retry = 0;
        // Comes first and needs only the address, so an over-limit request costs no hashing and no
        // database read.
        if (!_perAddress.take(req.remote_addr, retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            return refuse(
                res, 429, "rate_limited",
                "too many runs from this address; try again in " + std::to_string(retry) + " s");
        }
        const std::string id = req.get_header_value("X-Hoopland-Install");
        // A missing header reads as an empty string, so absent and empty are treated alike.
        const std::string signature = req.get_header_value("X-Hoopland-Signature");
        if (id.empty() || signature.empty())
            return refuse(res, 401, "unsigned",
                          "a run must name its install and carry its signature");
        if (!validInstallId(id))
            return refuse(res, 400, "bad_install", "the install id is not 32 hexadecimal digits");
        if (!isHex(signature, 64))
            return refuse(res, 401, "bad_signature",
                          "the signature is not an HMAC-SHA256 in hexadecimal");
        // A registered install is checked against its stored key, and a key sent in the header is
        // then ignored. Only an unknown id may bring its own key, which becomes the stored one if
        // the run gets far enough to register.
        const std::optional<Install> known = _store.install(id);
        std::string secret;
        if (known) {
            secret = known->secret;
        } else {
            secret = req.get_header_value("X-Hoopland-Register");
            if (!isHex(secret, 64))
                return refuse(res, 401, "unknown_install",
                              "this install is not registered and sent no key to register with");
        }
        // The signature covers the body's exact bytes, not the headers. The comparison takes
        // constant time so that its duration does not show how many digits matched.
        if (!platform::constantTimeEqual(platform::hmacSha256Hex(secret, req.body), signature))
            return refuse(res, 401, "bad_signature", "the signature does not match the run");
        // Placed after the signature check, so a request that merely names an install cannot use
        // up that install's tokens.
        if (!_perInstall.take(id, retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            return refuse(
                res, 429, "rate_limited",
                "too many runs from this install; try again in " + std::to_string(retry) + " s");
        }
        ReplayFile run;
        Refusal why;
        // Runs before the registration below, so a run refused here leaves no new install behind.
        if (!checkRun(req.body, _verifier.contentKey(), run, why))
            return refuse(res, why.status, why.code, why.reason);
        std::string name = req.get_header_value("X-Hoopland-Name");
        // A bad name refuses the whole submission, while an absent one is fine: a known install
        // then keeps its name and a new one gets a default.
        if (!name.empty() && !validName(name))
            return refuse(res, 400, "bad_name",
                          "a name is 3 to 16 letters, digits, spaces or . _ -");
        if (!known) {
            // An id that starts with 3fa9 becomes "Player 3fa9".
            if (name.empty()) name = "Player " + id.substr(0, 4);
            if (!_store.registerInstall({id, secret, name}, nowSeconds())) {
                // Registered by a request at the same moment: only with the same key.
                const std::optional<Install> now = _store.install(id);
                // The request that registered first fixed the key. This one was checked against
                // the key it sent itself, so it may go on only if the two are equal.
                if (!now || !platform::constantTimeEqual(now->secret, secret))
                    return refuse(res, 401, "bad_signature",
                                  "the signature does not match the run");
            }
        } else if (!name.empty() && name != known->name) {
            _store.setName(id, name);
        }
        // The digest of the body is what the store recognises a repeated run by, so the same bytes
        // sent again get the first run's id.
        const auto digest = platform::sha256(req.body);
        const std::string hash = platform::toHex(
            std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
        bool duplicate = false;
        // Read once, so that the season and the submission time agree even when a month ends
        // during the request.
        const int64_t now = nowSeconds();
        const int64_t runId = _store.enqueue(id, req.body, hash, seasonOf(now), now, duplicate);
        // A duplicate adds nothing to the queue, so there is nothing to wake for.
        if (!duplicate) _verifier.wake();
        // A run sent again (its first answer lost) is the same run: the sender may forget it.
        answer(res, duplicate ? 200 : 202,
               json{{"id", runId}, {"status", duplicate ? "duplicate" : "queued"}});
    });

    // A new name for a registered install: the body is the name, signed like a run.
    s.Post("/v1/name", [this](const httplib::Request& req, httplib::Response& res) {
        int retry = 0;
        // Draws on the same buckets as the runs, so names and runs together count towards one
        // limit.
        if (!_perAddress.take(req.remote_addr, retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            return refuse(res, 429, "rate_limited",
                          "too many requests from this address; try again in " +
                              std::to_string(retry) + " s");
        }
        const std::string id = req.get_header_value("X-Hoopland-Install");
        const std::string signature = req.get_header_value("X-Hoopland-Signature");
        if (id.empty() || signature.empty())
            return refuse(res, 401, "unsigned",
                          "a name must name its install and carry its signature");
        if (!validInstallId(id))
            return refuse(res, 400, "bad_install", "the install id is not 32 hexadecimal digits");
        const std::optional<Install> known = _store.install(id);
        // Unlike a run, a name cannot register an install; without a stored key there is nothing
        // to check the signature with.
        if (!known)
            return refuse(res, 401, "unknown_install",
                          "this install is not registered: its name goes with its first run");
        // The format test comes first and, when it fails, the HMAC is not computed.
        if (!isHex(signature, 64) ||
            !platform::constantTimeEqual(platform::hmacSha256Hex(known->secret, req.body),
                                         signature))
            return refuse(res, 401, "bad_signature", "the signature does not match the name");
        if (!_perInstall.take(id, retry)) {
            res.set_header("Retry-After", std::to_string(retry));
            return refuse(res, 429, "rate_limited",
                          "too many requests from this install; try again in " +
                              std::to_string(retry) + " s");
        }
        if (!validName(req.body))
            return refuse(res, 400, "bad_name",
                          "a name is 3 to 16 letters, digits, spaces or . _ -");
        // An unchanged name saves the write and still gets a 200.
        if (req.body != known->name) _store.setName(id, req.body);
        answer(res, 200, json{{"name", req.body}});
    });

    // Eighteen digits always fit a 64-bit integer, so stoll cannot overflow. A longer or
    // non-numeric id matches no route and gets the 404 of the error handler.
    s.Get(R"(/v1/runs/(\d{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<RunStatus> r = _store.run(std::stoll(req.matches[1].str()));
        if (!r) return refuse(res, 404, "not_found", "no run with this id");
        json j{{"id", r->id}, {"status", r->status}, {"season", r->season}};
        // The optional fields appear only when they mean something: a score only for a verified
        // run, a reason only for a rejected one.
        if (r->pruned) j["pruned"] = true;
        if (r->status == "verified") j["score"] = r->score;
        if (r->status == "rejected") j["reason"] = r->reason;
        answer(res, 200, j);
    });

    s.Get("/v1/top", [this](const httplib::Request& req, httplib::Response& res) {
        int n = 0;
        if (!queryInt(req, "n", 1, 100, 50, n))
            return refuse(res, 400, "bad_n", "n is a whole number from 1 to 100");
        std::string season;
        if (!querySeason(req, season)) return refuseSeason(res);
        json entries = json::array();
        for (const BoardEntry& e : _store.top(season, n)) entries.push_back(entryJson(e));
        answer(res, 200, json{{"season", season}, {"entries", entries}});
    });

    s.Get("/v1/around", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string player = req.get_param_value("player");
        if (!validInstallId(player))
            return refuse(res, 400, "bad_player",
                          "player is an install id (32 hexadecimal digits)");
        int n = 0;
        if (!queryInt(req, "n", 0, 25, 5, n))
            return refuse(res, 400, "bad_n", "n is a whole number from 0 to 25");
        std::string season;
        if (!querySeason(req, season)) return refuseSeason(res);
        json entries = json::array();
        // Stays null when the player has no score on this board. The answer is then a 200 with no
        // entries rather than an error.
        json rank = nullptr;
        // n counts the neighbours on each side, so 5 gives up to 11 rows and 0 gives the player
        // alone.
        for (const BoardEntry& e : _store.around(player, season, n)) {
            json j = entryJson(e);
            if (e.installId == player) j["you"] = true, rank = e.rank;
            entries.push_back(j);
        }
        answer(res, 200, json{{"season", season}, {"rank", rank}, {"entries", entries}});
    });

    s.Get("/v1/stats", [this](const httplib::Request&, httplib::Response& res) {
        // These counts come from the store and cover its runs; the three values ending the answer
        // are this verifier's own.
        const Counts c = _store.counts();
        answer(res, 200,
               json{{"queued", c.queued},
                    {"verifying", c.verifying},
                    {"verified", c.verified},
                    {"rejected", c.rejected},
                    {"verifiedHere", _verifier.verifiedCount()},
                    {"rejectedHere", _verifier.rejectedCount()},
                    {"replaySeconds", _verifier.replaySeconds()}});
    });

    s.Get("/leaderboard", [this](const httplib::Request& req, httplib::Response& res) {
        std::string season;
        if (!querySeason(req, season)) return refuseSeason(res);
        // The season goes into the heading unescaped, which relies on querySeason having refused
        // malformed values above. Names are free text and go through escapeHtml.
        std::string html =
            "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"refresh\" content=\"30\">"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
            "<title>Hoopland leaderboard</title><style>"
            "body{font-family:sans-serif;background:#1d2a5b;color:#fff;margin:2em "
            "auto;max-width:40em}"
            "h1,h2{text-align:center}table{width:100%;border-collapse:collapse}"
            "td,th{padding:.3em .6em;text-align:left}tr:nth-child(even){background:#26356f}"
            "td.n{text-align:right}p{text-align:center;color:#aab}</style></head><body>"
            "<h1>Hoopland leaderboard</h1><h2>" +
            (season == kAllTime ? std::string("All time") : "Season " + season) +
            "</h2>"
            "<p>Every score below was verified by replaying the game that made it.</p>"
            "<table><thead><tr><th>#</th><th>Player</th><th>Score</th><th>When "
            "(UTC)</th></tr></thead><tbody>\n";
        const std::vector<BoardEntry> top = _store.top(season, 100);
        for (const BoardEntry& e : top)
            html += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" +
                    escapeHtml(e.name) + "</td><td class=\"n\">" + std::to_string(e.score) +
                    "</td><td>" + escapeHtml(isoTime(e.at)) + "</td></tr>\n";
        if (top.empty()) html += "<tr><td colspan=\"4\">No verified scores yet.</td></tr>\n";
        html += "</tbody></table></body></html>\n";
        res.set_content(html, "text/html; charset=utf-8");
    });
}

}  // namespace hoopland::server
