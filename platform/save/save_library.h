#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/save/save_file.h"

namespace platform {

/// The game's save folder: `overrideFolder` when given (the `--save-dir` flag; created if
/// missing), else the SDL pref directory of the game. Logs an error and answers an empty string
/// when neither can be used; files are then held in memory only.
std::string resolveSaveFolder(std::string_view overrideFolder = {});

/// The save-file library: named files of typed values in one folder, each opened (read) once and
/// cached, so every opener of a name shares one memory copy.
class SaveLibrary {
  public:
    /// The file that earlier versions of the game kept everything in.
    static constexpr const char* kDefaultFileName = "default";

    /// Files live in `folder` (see `resolveSaveFolder`); an empty folder keeps them in memory.
    /// `readOnly`: they are read from it, and never written (see `SaveFile`).
    explicit SaveLibrary(std::string folder, bool readOnly = false);
    ~SaveLibrary();
    SaveLibrary(const SaveLibrary&) = delete;
    SaveLibrary& operator=(const SaveLibrary&) = delete;

    const std::string& folder() const { return _folder; }

    /// The cached file of that name, read from disk the first time it is asked for. The reference
    /// stays valid for the library's life.
    SaveFile& open(std::string_view name);
    SaveFile& defaultFile() { return open(kDefaultFileName); }

    /// Syncs every open file; false if any failed (each failure is logged).
    bool syncAll();

  private:
    std::string _folder;
    bool _readOnly = false;
    std::map<std::string, std::unique_ptr<SaveFile>, std::less<>> _files;
};

}  // namespace platform
