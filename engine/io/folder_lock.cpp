/*
 * Holds an exclusive flock on a lock file inside the folder for as long as the descriptor in _fd
 * stays open. acquire() stores the descriptor only once the lock is won, so held() needs no state
 * beyond _fd, and release() may be called repeatedly.
 */
#include "engine/io/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/io/atomic_file.h"

namespace engine {

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    if (_fd >= 0) ::close(_fd);  // closing drops the flock
    _fd = -1;
}

bool FolderLock::acquire(const std::string& folder, std::string* error, bool* heldElsewhere) {
    // A failed attempt therefore leaves nothing held, not even the earlier folder.
    release();
    if (heldElsewhere) *heldElsewhere = false;
    const std::string path = joinPath(folder, kFileName);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        if (error) *error = "cannot lock '" + folder + "': " + std::strerror(errno);
        return false;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since close() may overwrite errno.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            if (heldElsewhere) *heldElsewhere = true;
            if (error) *error = "'" + folder + "' is in use by another copy of the game";
        } else if (error) {
            *error = "cannot lock '" + folder + "': " + std::strerror(err);
        }
        return false;
    }
    _fd = fd;
    return true;
}

}  // namespace engine
