#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/image.h"

namespace Hoopy::Promo {

/// The promoted apps' trailers: short clips drawn by the game from its own art and written
/// once into the cache folder as the game's own clip files (platform/video/clip_file.h); later
/// runs reuse them, and one that is cut short or padded is written again. Writing runs on a
/// worker thread, so the first run shows each trailer once it is written. A world system: its
/// thread is stopped and joined with the world.
class Trailers : public engine::System {
  public:
    static constexpr int Count = 3;
    static constexpr int Width = 360, kHeight = 640, kFps = 30, Frames = 90;

    explicit Trailers(engine::World&);
    ~Trailers() override;

    static Trailers& of(engine::World& world) { return world.system<Trailers>(); }

    /// Where trailers are kept; set before the first `path` or `ensure` (default: the save
    /// folder's "cache/trailers").
    void setFolder(std::string folder);
    /// The file of trailer `index` (wrapped into 0..Count-1); it may not exist yet. Empty when
    /// there is nowhere to keep trailers (no save folder, or its cache is a link).
    std::string path(int index);
    /// Starts writing the trailers that are missing (once a run).
    void ensure();
    /// True once the file of trailer `index` exists (written this run or an earlier one).
    bool ready(int index);
    /// Trailers encoded by this run (0 when all were reused).
    int encodedThisRun() const { return _encoded; }
    /// Waits until the worker is done (tests, tools).
    void waitUntilWritten();

    /// Whether this build writes trailers at all (the browser build has no encoder).
    static bool writesClips();
    /// The trailer whose file is `path`, or -1.
    int themeOf(const std::string& path);

    /// Draws frame `frame` of trailer `theme` (pure CPU; safe on any thread).
    static void drawFrame(int theme, int frame, engine::Image& into);

  private:
    void start();
    void removeStale();   // with the mutex held
    void chooseFolder();  // with the mutex held
    std::string fileOf(int index) const;

    std::string _folder;
    std::string _saveFolder;  // set when `_folder` is the save folder's cache, made without links
    bool _noFolder = false;   // nowhere to keep trailers this run
    std::mutex _mutex;
    std::vector<bool> _ready = std::vector<bool>(Count, false);
    std::atomic<bool> _stop{false};
    std::atomic<int> _encoded{0};
    bool _started = false;
    std::thread _worker;
};

}  // namespace Hoopy::Promo
