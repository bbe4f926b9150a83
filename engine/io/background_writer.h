#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

class MainThreadQueue;

/// Performs atomic file writes (`writeFileAtomically`) and whole-line appends (`appendWholeLine`)
/// on one thread of its own, so that the fsyncs of a save never stall a frame. Writes land in the
/// order they were handed in; a write of a path that is still waiting, unstarted, at the back of
/// the queue is replaced by a newer one of the same path, and lines appended to the file of the
/// unstarted last append join it (nothing else can be between them, so nothing is reordered). The
/// result of each
/// write is handed to its `done` on the main thread: through the attached queue, or at the next
/// `drain()`. A synchronous writer (the default, and what tests use) writes at once, on the caller.
class BackgroundWriter {
  public:
    /// ok: the file holds the new bytes; otherwise `error` names the path and the cause.
    using Done = std::function<void(bool ok, const std::string& error)>;

    BackgroundWriter();
    /// Waits for every write handed in (see `drain`).
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    /// Background (false) or synchronous (true). Switching to synchronous drains first.
    void setSynchronous(bool synchronous);
    bool synchronous() const;
    /// Where results are posted for the main thread; nullptr: they wait for `drain()`.
    void attach(MainThreadQueue* queue);

    /// Hands a finished snapshot over. Synchronous: writes now and answers the result (after
    /// calling `done`). Background: answers true; the result arrives later through `done`.
    bool write(std::string path, std::string bytes, Done done = {});
    /// Appends `lines` (whole lines, each ending with a newline) to the file at `path`: all of
    /// them or nothing (see `appendWholeLine`). Answers as `write` does.
    bool append(std::string path, std::string lines, Done done = {});

    /// Waits until every write handed in is on disk (or failed), then runs their `done`s on the
    /// calling thread. Answers whether all writes finished since the previous drain succeeded.
    bool drain();

    /// Starts no new write until `release()` (one under way finishes); lets a caller that is about
    /// to hand in several snapshots of one file have them merged.
    void hold();
    void release();

    /// Writes handed in and not finished yet.
    size_t pending() const;

    /// Told on the main thread after every write or append has finished, with its path and
    /// outcome, after its `done`: lets a host carry the files on (the browser build copies the
    /// save folder to IndexedDB at once). Empty: nobody is told.
    using Observer = std::function<void(const std::string& path, bool ok)>;
    void setObserver(Observer observer);

  private:
    struct Core;
    std::shared_ptr<Core> _core;
};

/// The game's one writer; everything that writes its files goes through it.
BackgroundWriter& fileWriter();

}  // namespace engine
