/*
 * Finds a usable folder for saves and hands out the save files in it. Trouble with the folder is
 * logged and reported, and the empty path returned then lets the game run on without saving.
 * SaveLibrary creates a SaveFile on first request and owns it through a unique_ptr, so references
 * stay good as the map grows.
 */
#include "platform/save/save_library.h"

#include <SDL2/SDL.h>

#include "engine/core/log.h"
#include "engine/io/atomic_file.h"
#include "engine/io/storage_health.h"

namespace platform {

std::string resolveSaveFolder(std::string_view overrideFolder) {
    std::string error;
    if (!overrideFolder.empty()) {
        std::string folder(overrideFolder);
        if (engine::ensureFolder(folder, &error)) return folder;
        engine::log::error("save: " + error + "; progress will not be saved this run");
        engine::reportStorageTrouble(engine::shortCause(error));
        return {};
    }
    // SDL creates the folder; the pointer is ours to free.
    std::unique_ptr<char, decltype(&SDL_free)> pref(SDL_GetPrefPath("Hoopland", "Hoopland"),
                                                    &SDL_free);
    if (!pref) {
        engine::log::error(std::string("save: no pref directory for the game: ") + SDL_GetError() +
                           "; progress will not be saved this run");
        engine::reportStorageTrouble("no folder for the save file");
        return {};
    }
    // Copied before `pref` frees SDL's buffer. SDL ends the path with a separator, which is
    // trimmed.
    std::string folder = pref.get();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

SaveLibrary::SaveLibrary(std::string folder, bool readOnly)
    : _folder(std::move(folder)), _readOnly(readOnly) {}

SaveLibrary::~SaveLibrary() = default;

SaveFile& SaveLibrary::open(std::string_view name) {
    auto it = _files.find(name);
    if (it == _files.end()) {
        it = _files.emplace(std::string(name), std::make_unique<SaveFile>(_folder, name, _readOnly))
                 .first;
    }
    return *it->second;
}

bool SaveLibrary::syncAll() {
    bool ok = true;
    // sync() stands before `&& ok`; the other way round, one failure would skip the remaining
    // files.
    for (auto& entry : _files) ok = entry.second->sync() && ok;
    return ok;
}

}  // namespace platform
