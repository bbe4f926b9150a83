/*
 * Writes, reads, appends to and renames files through POSIX calls, reporting failures through a
 * return value and an optional message. Whole-file writes go to a temporary beside the target and
 * are renamed over it, while appends go straight to the file and are truncated back when cut
 * short. Two repairs deal with what a killed writer leaves: removeStaleTemporaries for the first
 * kind of write, cutTornTail for the second. The one setting shared by the calls is the durability
 * flag, which decides whether fsync really runs.
 */
#include "engine/io/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/utc_text.h"

namespace engine {
namespace {

// Shared by writeFileAtomically, which builds names with it, and removeStaleTemporaries, which
// finds them by it; the two must agree.
constexpr std::string_view kTempMarker = ".tmp-";

// The result is opened as a folder, so it is never empty for a bare name: "a/b.txt" gives "a",
// "b.txt" gives "." and "/b.txt" gives "/".
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

std::string cause(int err) {
    return std::strerror(err);
}

// write may take only part of the bytes, so the loop moves on by what was taken. EINTR means
// nothing was written yet and the same piece is tried again.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    return true;
}

// Atomic because writes can run on the background writer's thread while another thread sets it.
std::atomic<bool> gDurable{true};

// Answers true without flushing when durability is off, so callers need no separate path.
bool fsyncRetrying(int fd) {
    if (!gDurable.load(std::memory_order_relaxed)) return true;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// ELOOP from an O_NOFOLLOW open means the last part of the path is a link.
std::string linkOrCause(int err) {
    return err == ELOOP ? std::string("it is a symbolic link, and nothing is written through one")
                        : cause(err);
}

// Uses lstat, so a link to nothing still counts as taken. Errors other than ENOENT count as taken
// too: a name that cannot be checked is not offered as free.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

void setDurableWrites(bool durable) {
    gDurable = durable;
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    // An empty folder adds no slash; "/name" would point at the root instead of the current
    // folder.
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    const std::string folder = parentOf(path);
    auto fail = [&](std::string_view step, int err) {
        setError(error, "cannot write '" + path + "': " + std::string(step) + ": " + cause(err));
        return false;
    };

    // A name of our own with O_EXCL (instead of mkstemp) so the new file gets the usual mode.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    // For "a/save.json" in process 412 the first name is "a/save.json.tmp-412-0". A leftover from
    // an earlier process with the same id gives EEXIST, and the counter moves on to the next name;
    // any other error ends the loop at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = path + std::string(kTempMarker) + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // Saved before stat below can overwrite it.
        const int err = errno;
        struct stat st;
        // ENOENT while creating a file points at the folder, so the message names that instead of
        // the temporary.
        if (err == ENOENT && ::stat(folder.c_str(), &st) != 0) {
            setError(error,
                     "cannot write '" + path + "': its folder '" + folder + "' does not exist");
            return false;
        }
        return fail("cannot create a temporary file in '" + folder + "'", err);
    }

    auto abandon = [&](std::string_view step) {
        // Taken first, since close and unlink may change errno and hide the real cause.
        int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return fail(step, err);
    };
    if (!writeAll(fd, bytes)) return abandon("writing the temporary file failed");
    // Must come before the rename: otherwise a power cut could leave the new name on disk with its
    // data missing.
    if (!fsyncRetrying(fd)) return abandon("flushing the temporary file failed");
    int closed = ::close(fd);
    // Tells abandon not to close again. The number may already belong to a file opened by another
    // thread.
    fd = -1;
    // Some file systems report a failed write only at close, so the old file is not replaced until
    // this has succeeded.
    if (closed != 0) return abandon("closing the temporary file failed");
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("replacing the file failed");

    // The rename is durable only once the folder entry is on disk. The new content is in place
    // either way, so a folder that cannot be flushed is worth a warning, not a failure.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool synced = dirFd >= 0 && fsyncRetrying(dirFd);
    // Read before close can change it; it matters only when synced is false.
    int err = errno;
    if (dirFd >= 0) ::close(dirFd);
    // Some file systems cannot fsync a folder at all (EINVAL); nothing to say then.
    if (!synced && err != EINVAL && err != ENOTSUP) {
        log::warning("wrote '" + path + "', but flushing its folder failed: " + cause(err));
    }
    return true;
}

ReadStatus readWholeFile(const std::string& path, std::string& out, std::string* error,
                         size_t maxBytes) {
    out.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return ReadStatus::Missing;
        setError(error, "cannot read '" + path + "': " + cause(errno));
        return ReadStatus::Failed;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the checks below hold for the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        setError(error, "cannot read '" + path + "': " + cause(err));
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, "cannot read '" + path + "': " +
                            (S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file"));
        return ReadStatus::Failed;
    }
    // Refuses an oversized file before reserving memory for it.
    if (size_t(st.st_size) > maxBytes) {
        ::close(fd);
        setError(error,
                 "cannot read '" + path + "': larger than " + std::to_string(maxBytes) + " bytes");
        return ReadStatus::Failed;
    }
    out.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            out.clear();
            setError(error, "cannot read '" + path + "': " + cause(err));
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        // Checked again because the file may grow while being read, or report a size smaller than
        // its content. With a limit of 100000, a first read of 65536 passes and a second of 40000
        // is refused at 105536. The partial content is cleared, so a failed read leaves out empty.
        if (out.size() + size_t(n) > maxBytes) {
            ::close(fd);
            out.clear();
            setError(error, "cannot read '" + path + "': larger than " + std::to_string(maxBytes) +
                                " bytes");
            return ReadStatus::Failed;
        }
        out.append(buffer, size_t(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

std::string asideName(const std::string& path, std::string_view reason, std::string* error) {
    const std::string folder = parentOf(path);
    const std::string base = baseOf(path);
    size_t dot = base.find_last_of('.');
    // A leading dot is part of the name, not an extension: "prefs.json" splits into "prefs" and
    // ".json", while ".prefs" stays whole with an empty extension.
    if (dot == 0 || dot == std::string::npos) dot = base.size();
    const std::string stem = base.substr(0, dot);
    const std::string ext = base.substr(dot);

    const std::string stamp = utcText(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");

    // parentOf answers "." for a bare name; leaving it out keeps the result bare too, without a
    // "./" in front.
    const std::string prefix = joinPath(path.find('/') == std::string::npos ? "" : folder, stem) +
                               "." + std::string(reason) + "-" + stamp;
    std::string target = prefix + ext;
    // The unnumbered name comes first, then "-2" up to "-10000". This only picks a name and does
    // not reserve it.
    for (int n = 2; exists(target); ++n) {
        if (n > 10000) {
            setError(error, "no free name like '" + target + "'");
            return {};
        }
        target = prefix + "-" + std::to_string(n) + ext;
    }
    return target;
}

std::string moveAside(const std::string& path, std::string_view reason, std::string* error) {
    // Collects asideName's message so that it can be wrapped in one naming the file being moved.
    std::string why;
    const std::string target = asideName(path, reason, &why);
    if (target.empty()) {
        setError(error, "cannot move '" + path + "' aside: " + why);
        return {};
    }
    if (::rename(path.c_str(), target.c_str()) != 0) {
        setError(error, "cannot move '" + path + "' aside to '" + target + "': " + cause(errno));
        return {};
    }
    return target;
}

void removeStaleTemporaries(const std::string& path) {
    const std::string folder = parentOf(path);
    const std::string prefix = baseOf(path) + std::string(kTempMarker);
    DIR* dir = ::opendir(folder.c_str());
    // Cleaning up is best effort: a folder that cannot be opened is skipped silently.
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        // The name must go on past the marker. For "prefs.json" this matches
        // "prefs.json.tmp-412-0" but not "prefs.json.bak".
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix) {
            ::unlink(joinPath(folder, name).c_str());
        }
    }
    ::closedir(dir);
}

bool appendWholeLine(const std::string& path, std::string_view line, std::string* error) {
    // O_NOFOLLOW: a link put in the file's place would have the line land (and the file be
    // created) wherever it points, outside the folder.
    int fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW,
                    0666);
    if (fd < 0) {
        setError(error, "cannot append to '" + path + "': " + linkOrCause(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno;
        ::close(fd);
        setError(error, "cannot append to '" + path + "': " +
                            (S_ISREG(st.st_mode) ? cause(err) : std::string("not a regular file")));
        return false;
    }
    // One writer per file: the size now is where this line starts.
    const off_t start = st.st_size;
    // The line goes out in a single write, and a short count is undone rather than continued, so
    // writeAll is not used here.
    ssize_t n;
    do {
        n = ::write(fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    int err = n < 0 ? errno : ENOSPC;  // a short count means the disk or a limit is full
    if (n != ssize_t(line.size())) {
        // With n at or below zero nothing was added, so there is nothing to cut. If 20 of 50 bytes
        // reached a 200-byte file, it is truncated from 220 back to 200.
        bool cut = n <= 0 || ::ftruncate(fd, start) == 0;
        ::close(fd);
        setError(error, "cannot append to '" + path + "': " + cause(err) +
                            (cut ? "" : "; a part of the line is left at its end"));
        return false;
    }
    if (::close(fd) != 0) {
        setError(error, "cannot append to '" + path + "': " + cause(errno));
        return false;
    }
    return true;
}

long cutTornTail(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return 0;
        setError(error, "cannot check '" + path + "': " + linkOrCause(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, "cannot check '" + path + "': not a regular file");
        return -1;
    }
    off_t end = st.st_size;
    off_t keep = end;
    char buffer[4096];
    // Walk back from the end to the last newline.
    while (keep > 0) {
        // Reads blocks backwards: a 10000-byte file is read from 5904, then from 1808, then from
        // 0, stopping at the first block that holds a newline.
        const off_t from = keep > off_t(sizeof buffer) ? keep - off_t(sizeof buffer) : 0;
        const ssize_t n = ::pread(fd, buffer, size_t(keep - from), from);
        // A short read means the file changed or could not be read; cutting on partial knowledge
        // could remove whole lines, so it fails instead.
        if (n != ssize_t(keep - from)) {
            int err = n < 0 ? errno : EIO;
            ::close(fd);
            setError(error, "cannot check '" + path + "': " + cause(err));
            return -1;
        }
        ssize_t i = n;
        while (i > 0 && buffer[i - 1] != '\n') --i;
        if (i > 0) {
            // i is one past the newline, so the newline itself stays. For "a\nbc" keep becomes 2
            // and two bytes are cut.
            keep = from + i;
            break;
        }
        // No newline in this block, so all of it belongs to the torn line. If none is found at
        // all, keep reaches 0 and the file is emptied.
        keep = from;
    }
    if (keep == end) {
        ::close(fd);
        return 0;
    }
    const bool cut = ::ftruncate(fd, keep) == 0;
    int err = errno;
    ::close(fd);
    if (!cut) {
        setError(error, "cannot cut the torn end of '" + path + "': " + cause(err));
        return -1;
    }
    return long(end - keep);
}

bool isSymlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ensureOwnFolders(const std::string& base, std::string_view relative, std::string* error) {
    // Links are followed here: base is the caller's choice, and only the steps below it are
    // restricted.
    int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        setError(error, "cannot open folder '" + base + "': " + cause(errno));
        return false;
    }
    // The path as text serves the error messages; the folders themselves are created and opened
    // through descriptors.
    std::string walked = base;
    size_t at = 0;
    while (at < relative.size()) {
        size_t slash = relative.find('/', at);
        if (slash == std::string_view::npos) slash = relative.size();
        const std::string part(relative.substr(at, slash - at));
        at = slash + 1;
        // Skips the empty parts that doubled or trailing slashes give, as in "cache//trailers/".
        if (part.empty()) continue;
        walked = joinPath(walked, part);
        // EEXIST is accepted whatever has the name; the open below decides whether it is a real
        // folder.
        if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) {
            setError(error, "cannot create folder '" + walked + "': " + cause(errno));
            ::close(dir);
            return false;
        }
        // Each step is opened relative to the one before and never through a link.
        const int next =
            ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(dir);
        if (next < 0) {
            struct stat st;
            // Looked up separately because opening a link with these flags may fail with ENOTDIR,
            // which would be reported as a plain non-folder.
            const bool link = ::lstat(walked.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
            setError(error, "cannot use '" + walked + "' as a folder: " +
                                (link ? std::string("it is a symbolic link (it may lead out of '" +
                                                    base + "')")
                                 : err == ENOTDIR ? std::string("it is not a folder")
                                                  : cause(err)));
            return false;
        }
        // The previous descriptor is already closed, so the loop holds one at a time and this one
        // is closed by the next step or after the loop.
        dir = next;
    }
    ::close(dir);
    return true;
}

bool ensureFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    // Follows links, unlike ensureOwnFolders, so a linked folder is accepted.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        setError(error, "cannot create folder '" + folder + "': " + ec.message());
        return false;
    }
    if (!std::filesystem::is_directory(folder, ec)) {
        setError(error, "cannot use '" + folder + "' as a folder: it is not a folder");
        return false;
    }
    return true;
}

}  // namespace engine
