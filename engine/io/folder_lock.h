#pragma once

#include <string>

namespace engine {

/// An exclusive lock on a folder, held while the object lives: two copies of the game on one save
/// folder would otherwise overwrite each other's progress. Uses flock() on a ".lock" file in the
/// folder, so a lock dies with its process (a crash never leaves the folder locked).
class FolderLock {
  public:
    static constexpr const char* kFileName = ".lock";

    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    /// Takes the lock on `folder` without waiting (releasing any held before). False with `error`
    /// set when another holder has it ("... is in use by another copy of the game") or the lock
    /// file cannot be made or opened (a folder, a FIFO, no permission); `heldElsewhere` tells the
    /// first case from the others. A ".lock" that is a symbolic link is removed (never what it
    /// points at) and replaced by a file; `replacedLink` is set then.
    bool acquire(const std::string& folder, std::string* error, bool* heldElsewhere = nullptr,
                 bool* replacedLink = nullptr);
    void release();
    bool held() const { return _fd >= 0; }

  private:
    int _fd = -1;
};

}  // namespace engine
