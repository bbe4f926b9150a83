#pragma once

#include <string>

#include "framework/core/act.h"
#include "framework/storage/persisted_file.h"

namespace Brindle::Core {

/// A named, typed section of the save file: key "k" of section "s" is the file key "s-k".
/// T is float, bool, int or std::string.
template <class T>
class Storage {
  public:
    Storage(PersistedFile& file, std::string storageKey)
        : _storageKey(std::move(storageKey)), _file(&file) {}

    std::string GetFileKey(const std::string& key) const { return _storageKey + "-" + key; }
    const std::string& storageKey() const { return _storageKey; }

    void set(const std::string& key, const T& value) { set(key, value, true); }
    void set(const std::string& key, const T& value, bool notifyEvent) {
        _file->SetValue<T>(scratchKey(key), value);
        if (notifyEvent) onUpdate.invoke();
    }
    /// The stored value, or `defaultValue` (stored too with notFoundCreate, without onUpdate).
    T get(const std::string& key, T defaultValue = T{}, bool notFoundCreate = false) const {
        const std::string& fileKey = scratchKey(key);
        if (_file->HasKey(fileKey)) return _file->getValue<T>(fileKey, defaultValue);
        if (notFoundCreate) _file->SetValue<T>(fileKey, defaultValue);
        return defaultValue;
    }
    bool hasKey(const std::string& key) const { return _file->HasKey(scratchKey(key)); }

    Act<> onUpdate;

  private:
    /// The file key in one buffer per thread that keeps its storage: reads and writes during
    /// play build no string. Valid until the next call (the file copies what it keeps).
    const std::string& scratchKey(const std::string& key) const {
        thread_local std::string scratch;
        scratch.assign(_storageKey).append(1, '-').append(key);
        return scratch;
    }

    std::string _storageKey;
    PersistedFile* _file;
};

}  // namespace Brindle::Core
