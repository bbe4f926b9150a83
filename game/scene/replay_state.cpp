/*
 * Supplies what a replay is checked by: a text of the current game state, the count and last score
 * of finished normal games, and a hash of the content the play depends on. The first two reach the
 * session through the live application and settle for a shorter text or zeros when it is not
 * there. The hash needs no running game, only the assets folder. Since the results are compared
 * between runs and machines, each is put together in a fixed order and without rounding.
 */
#include "game/scene/replay_state.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics/rigidbody_2d.h"
#include "framework/core/app.h"
#include "framework/storage/storage.h"
#include "game/content/content_cache.h"
#include "game/play/ball_behaviour.h"
#include "game/play/baskets.h"
#include "game/play/hoopy_config.h"
#include "game/play/hoopy_session.h"
#include "game/progression/constants.h"
#include "game/progression/hoopy_game.h"

namespace Hoopy {
namespace {

// %a writes the float's exact binary value, so two texts match only if the values do; a rounded
// decimal could hide a small drift.
void putFloat(std::string& out, float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    out += buf;
}

void putVec(std::string& out, const char* name, engine::Vec2 v) {
    out += ' ';
    out += name;
    out += '=';
    putFloat(out, v.x);
    out += ',';
    putFloat(out, v.y);
}

}  // namespace

std::string replayStateText(engine::World&) {
    std::string out;
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    if (!app || !app->alive()) return "no-app";
    for (const char* key :
         {Constants::Stats::Highscore, Constants::Stats::TotalScores, Constants::Stats::GamesPlayed,
          Constants::Stats::TotalComboBaskets, Constants::Stats::TotalBuzzKillers,
          Constants::Stats::BallBounces, Constants::Stats::TotalRevives}) {
        out += key;
        out += '=';
        putFloat(out, app->stats().get(key, 0.0f));
        out += ' ';
    }
    out += "stars=";
    putFloat(out, app->currencies().get(Constants::Currencies::Stars, 0.0f));
    engine::GameObject* root = app->gameObject().find("HoopyGame");
    HoopyGame* game = root ? root->getComponent<HoopyGame>() : nullptr;
    HoopySession* session = game ? game->Session() : nullptr;
    // The statistics and stars gathered so far are kept, so a state without a session can still be
    // compared.
    if (!session) return out + " no-session";
    // The instance map in key order: its own order is not defined.
    std::vector<std::pair<std::string, std::string>> values;
    session->Instance()->forEach([&](const std::string& k, const Brindle::Core::Map::Value& v) {
        std::string text;
        // Floats skip valueText to get the same exact form as the other numbers here.
        if (const float* f = std::get_if<float>(&v))
            putFloat(text, *f);
        else
            text = Brindle::Core::Map::valueText(v);
        values.emplace_back(k, std::move(text));
    });
    std::sort(values.begin(), values.end());
    for (auto& [k, v] : values) out += " " + k + "=" + v;
    if (BallBehaviour* ball = session->ball()) {
        putVec(out, "ball", ball->transform().position().xy());
        if (auto* rb = ball->body()) putVec(out, "v", rb->velocity());
    }
    if (Baskets* baskets = session->getChild<Baskets>()) {
        if (Basket* b = baskets->leftBasket()) putVec(out, "left", b->transform().position().xy());
        if (Basket* b = baskets->rightBasket())
            putVec(out, "right", b->transform().position().xy());
    }
    return out;
}

void replayFinishedGames(engine::World&, int& games, int& lastScore) {
    // Cleared before any check, so a caller gets 0 and 0 whenever there is no app or session.
    games = lastScore = 0;
    Brindle::Core::App* app = Brindle::Core::App::AppInstance();
    if (!app || !app->alive()) return;
    engine::GameObject* root = app->gameObject().find("HoopyGame");
    HoopyGame* game = root ? root->getComponent<HoopyGame>() : nullptr;
    if (HoopySession* session = game ? game->Session() : nullptr) {
        games = session->normalGamesFinished();
        lastScore = session->lastNormalScore();
    }
}

uint64_t replayContentHash(const std::string& assetsDir) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(assetsDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = fs::relative(it->path(), assetsDir, ec).generic_string();
        // The rfind at position 0 is a prefix test: "fonts/a.ttf" is left out, "ui/fonts/a.ttf" is
        // hashed. Notes are skipped at any depth.
        if (name.rfind("fonts/", 0) == 0 || it->path().extension() == ".md") continue;
        files.push_back(it->path());
        names.push_back(name);
    }
    // By the names inside the folder: the order is the same wherever the folder is.
    std::vector<size_t> order(files.size());
    // Sorting indices instead of the lists keeps files[i] and names[i] paired.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    std::string all = "play " + std::to_string(kPlayVersion);
    for (size_t i : order) {
        // Binary mode prevents newline translation, which would give the same file different bytes
        // on another platform.
        std::ifstream in(files[i], std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The name goes in beside the checksum, so a renamed or moved file changes the hashed text
        // too. Two files give "play 1", "a.json", its checksum, "b.json", its checksum, each on
        // its own line.
        all += '\n' + names[i] + '\n';
        all += std::to_string(Content::ContentCache::checksum(bytes.str()));
    }
    return Content::ContentCache::checksum(all);
}

}  // namespace Hoopy
