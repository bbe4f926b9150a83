#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

/// Replaces the file at `path` with `bytes` so that, whatever happens (crash, kill, full disk), the
/// file holds either its old or its new content in full: write a temporary in the same folder,
/// fsync it, rename it over the old file, fsync the folder. On failure returns false and sets
/// `error` (when given) to a message naming the path and the cause; the old file is left as it
/// was and the temporary is removed. Once the rename has happened the call succeeds; a folder
/// that then cannot be flushed is only logged as a warning.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

/// Off: the writes above skip their fsyncs (still atomic against a killed process, not against
/// a power cut). For processes whose files are thrown away, such as the leaderboard's verifiers.
void setDurableWrites(bool durable);

enum class ReadStatus { Ok, Missing, Failed };

/// Reads the whole file into `out`. Missing: there is no file at `path` (not an error). Failed:
/// the file exists but cannot be read, or is larger than `maxBytes`; `error` names path and cause.
ReadStatus readWholeFile(const std::string& path, std::string& out, std::string* error,
                         size_t maxBytes = size_t(64) << 20);

/// Renames an unreadable file out of the way so that it is kept for inspection and never
/// overwritten: "dir/prefs.json" with reason "corrupt" becomes
/// "dir/prefs.corrupt-20261222-183400.json" (UTC time; "-2", "-3"... appended if that exists).
/// Answers the new path, or an empty string with `error` set when the rename failed.
std::string moveAside(const std::string& path, std::string_view reason, std::string* error);

/// The free name `moveAside` would use ("dir/prefs.corrupt-20261222-183400.json"), for a copy
/// kept beside the file; empty with `error` set when there is none.
std::string asideName(const std::string& path, std::string_view reason, std::string* error);

/// Removes temporaries of `path` left behind by a writer that was killed mid-write. Only one
/// writer owns a file at a time, so any temporary found when opening it is stale.
void removeStaleTemporaries(const std::string& path);

/// Appends `line` (which ends with a newline) to the file at `path`, creating it, as one whole
/// line or nothing: a write the disk cuts short is cut back off the file. False with `error` set
/// when the line was not added; a non-regular file is refused without blocking.
bool appendWholeLine(const std::string& path, std::string_view line, std::string* error);

/// Cuts a last line without its newline (left by a writer that was killed or ran out of space)
/// off the file, so the next append starts a line of its own. Answers the number of bytes cut
/// (0 when the file is whole or missing); -1 with `error` set when it could not be checked.
long cutTornTail(const std::string& path, std::string* error);

/// True when `path` itself is a symbolic link (whatever it points at, or nothing).
bool isSymlink(const std::string& path);

/// Creates the folders of `relative` ("cache/trailers") under `base` where missing, one step at a
/// time relative to the step before and never through a link: false with `error` set when one of
/// them is a link or not a folder, so nothing is written outside `base` through it.
bool ensureOwnFolders(const std::string& base, std::string_view relative, std::string* error);

/// Creates `folder` and its parents if missing; false with `error` set when that fails.
bool ensureFolder(const std::string& folder, std::string* error);

/// `folder` + "/" + `name`, without doubling a trailing slash.
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace engine
