/*
 * Gives the program one save library, opened on first use, and typed access to the files in it.
 * Opening resolves the requested folder and takes its lock, and the result decides whether
 * progress is written to disk or kept in memory. PersistedFile objects get their file from that
 * library and pass each read and write on to it by type. The folder therefore has to be chosen
 * before the first of them is made.
 */
#include "framework/storage/persisted_file.h"

#include "engine/core/log.h"
#include "engine/io/folder_lock.h"
#include "engine/io/storage_health.h"
#include "platform/save/save_file.h"
#include "platform/save/save_library.h"

namespace Brindle::Core {
namespace {
// The folder asked for is kept apart from the resolved one, because resolving waits until the
// library is opened.
struct LibraryState {
    std::string requested;
    std::string resolved;
    std::unique_ptr<platform::SaveLibrary> library;
    engine::FolderLock lock;
};
// Built at the first call, so it is ready even for callers that run during static initialization.
LibraryState& state() {
    static LibraryState s;
    return s;
}
}  // namespace

// Opens nothing itself; the next saveLibrary() call resolves the new folder. The old library goes
// before its lock is released, so it never outlives the lock that guards its files.
void setSaveFolder(std::string folder) {
    LibraryState& s = state();
    s.requested = std::move(folder);
    s.library.reset();
    s.lock.release();
}

platform::SaveLibrary& saveLibrary() {
    LibraryState& s = state();
    if (!s.library) {
        s.resolved = platform::resolveSaveFolder(s.requested);
        std::string error;
        bool elsewhere = false, replacedLink = false;
        // An empty path skips the lock, as there is no folder to guard, and goes on to the plain
        // library at the end.
        if (!s.resolved.empty() && !s.lock.acquire(s.resolved, &error, &elsewhere, &replacedLink)) {
#ifdef __EMSCRIPTEN__
            // The page's file system has no locks to take; one page holds its storage.
            if (!elsewhere) {
                engine::log::warning("save: " + error);
                s.library = std::make_unique<platform::SaveLibrary>(s.resolved);
                return *s.library;
            }
#endif
            // Unlocked, another copy could write the same files, each over the other's progress:
            // whatever kept the lock from being taken, this one plays on with everything in memory.
            // It still reads the save, so the player sees their progress; nothing else of the
            // folder is used (the other writers see no folder).
            engine::log::error("save: " + error +
                               "; this copy runs without saving (progress is kept in memory only)");
            engine::reportStorageTrouble(elsewhere ? "another copy of the game is running"
                                                   : "the save folder could not be locked");
            s.library = std::make_unique<platform::SaveLibrary>(s.resolved, true);
            // Cleared only after the library has been built from the path. From here on
            // saveFolder() returns an empty string, which keeps other writers out of the folder.
            s.resolved.clear();
            return *s.library;
        } else if (replacedLink) {
            engine::log::warning(
                "save: '" + s.resolved + "/" + engine::FolderLock::kFileName +
                "' was a symbolic link; replaced it with a lock file of its own (what it "
                "pointed at is untouched)");
        }
        s.library = std::make_unique<platform::SaveLibrary>(s.resolved);
    }
    return *s.library;
}

// Opens the library first, because only that fills in the resolved path and settles whether the
// folder may be used.
const std::string& saveFolder() {
    saveLibrary();
    return state().resolved;
}

// Making the first PersistedFile opens the library and takes the lock. The object keeps a plain
// pointer to the file and does not own it.
PersistedFile::PersistedFile(std::string fileName)
    : _fileName(std::move(fileName)), _file(&saveLibrary().open(_fileName)) {}

PersistedFile::~PersistedFile() = default;

std::string PersistedFile::getValue(const std::string& key, const std::string& defaultValue) const {
    return _file->getString(key, defaultValue);
}

// Each supported type has its own specialization that picks the matching getter of the save file,
// for example int64_t goes to getLong. The caller's default is passed along.
template <>
bool PersistedFile::getValue<bool>(const std::string& k, bool d) const {
    return _file->getBool(k, d);
}
template <>
int PersistedFile::getValue<int>(const std::string& k, int d) const {
    return _file->getInt(k, d);
}
template <>
int64_t PersistedFile::getValue<int64_t>(const std::string& k, int64_t d) const {
    return _file->getLong(k, d);
}
template <>
float PersistedFile::getValue<float>(const std::string& k, float d) const {
    return _file->getFloat(k, d);
}
template <>
std::string PersistedFile::getValue<std::string>(const std::string& k, std::string d) const {
    return _file->getString(k, std::move(d));
}
template <>
std::map<std::string, std::string> PersistedFile::getValue<std::map<std::string, std::string>>(
    const std::string& k, std::map<std::string, std::string> d) const {
    return _file->getDict(k, std::move(d));
}

template <>
void PersistedFile::SetValue<bool>(const std::string& k, const bool& v) {
    _file->set(k, v);
}
template <>
void PersistedFile::SetValue<int>(const std::string& k, const int& v) {
    // The cast names the fixed-width type, so the stored kind does not hang on what int is on a
    // platform.
    _file->set(k, int32_t(v));
}
template <>
void PersistedFile::SetValue<int64_t>(const std::string& k, const int64_t& v) {
    _file->set(k, v);
}
template <>
void PersistedFile::SetValue<float>(const std::string& k, const float& v) {
    _file->set(k, v);
}
template <>
void PersistedFile::SetValue<std::string>(const std::string& k, const std::string& v) {
    // Hands over a copy, so the caller's string stays untouched.
    _file->set(k, std::string(v));
}
template <>
void PersistedFile::SetValue<std::map<std::string, std::string>>(
    const std::string& k, const std::map<std::string, std::string>& v) {
    // The explicit StringDict selects the dictionary form of set.
    _file->set(k, platform::StringDict(v));
}

bool PersistedFile::HasKey(const std::string& key) const {
    return _file->hasKey(key);
}
void PersistedFile::DeleteKey(const std::string& key) {
    _file->deleteKey(key);
}
// Returns the file's own result, so the caller can tell whether the sync succeeded.
bool PersistedFile::Sync() {
    return _file->sync();
}

}  // namespace Brindle::Core
