#pragma once

#include <functional>
#include <string>
#include <utility>

#include "engine/core/world.h"

namespace engine {

/// The way from the game to the replay the program's host keeps of the running game: the game
/// asks for it to be written into a folder and hears back, on the main thread, whether it was.
class ReplaySaver : public System {
  public:
    /// ok: `fileOrError` is the written file's name; otherwise why nothing was written.
    using Done = std::function<void(bool ok, const std::string& fileOrError)>;
    /// What the host does with a request; it answers through `done`, now or later.
    using Handler = std::function<void(const std::string& folder, Done done)>;

    explicit ReplaySaver(World&) {}

    void setHandler(Handler h) { _handler = std::move(h); }
    void setUnavailableReason(std::string why) { _why = std::move(why); }
    /// The host hands the player's saved replays over as downloads (the page) instead of
    /// keeping them in their folder; what the player is told says so.
    void setDownloads(bool downloads) { _downloads = downloads; }
    bool downloads() const { return _downloads; }

    /// Writes the replay of the run so far into `folder` (made when missing).
    void save(const std::string& folder, Done done) {
        if (_handler)
            _handler(folder, std::move(done));
        else if (done)
            done(false, _why.empty() ? "this run keeps no replay" : _why);
    }

  private:
    Handler _handler;
    std::string _why;
    bool _downloads = false;
};

}  // namespace engine
