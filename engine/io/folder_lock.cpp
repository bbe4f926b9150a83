#include "engine/io/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

bool FolderLock::acquire(const std::string& folder, std::string* error, bool* heldElsewhere,
                         bool* replacedLink) {
    release();
    if (heldElsewhere) *heldElsewhere = false;
    if (replacedLink) *replacedLink = false;
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot lock '" + folder + "': " + why;
        return false;
    };
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(std::strerror(errno));
    // Relative to the folder and never through a link: a ".lock" that points elsewhere would
    // have the lock file created (and locked) outside the folder.
    constexpr int kFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
    int fd = ::openat(dir, kFileName, kFlags, 0666);
    if (fd < 0 && errno == ELOOP) {
        // The link itself is removed, never what it points at; the lock is a file of its own.
        if (::unlinkat(dir, kFileName, 0) == 0) {
            if (replacedLink) *replacedLink = true;
            fd = ::openat(dir, kFileName, kFlags | O_EXCL, 0666);
        } else {
            errno = ELOOP;
        }
    }
    const int openErr = errno;
    ::close(dir);
    if (fd < 0) {
        if (openErr == EISDIR) return fail(std::string("'") + kFileName + "' in it is a folder");
        if (openErr == ELOOP)
            return fail(std::string("'") + kFileName +
                        "' in it is a symbolic link that cannot be removed");
        return fail(std::string("'") + kFileName +
                    "' in it cannot be opened: " + std::strerror(openErr));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(std::string("'") + kFileName + "' in it is not a regular file");
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            if (heldElsewhere) *heldElsewhere = true;
            if (error) *error = "'" + folder + "' is in use by another copy of the game";
            return false;
        }
        return fail(std::strerror(err));
    }
    _fd = fd;
    return true;
}

}  // namespace engine
