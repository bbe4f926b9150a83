#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform {
class SaveFile;
class SaveLibrary;
}  // namespace platform

namespace Brindle::Core {

/// The player's save file: every key and typed value held in memory; only Sync() writes it.
class PersistedFile {
  public:
    /// Opens the save-file library's file of that name (in the configured save folder).
    explicit PersistedFile(std::string fileName);
    ~PersistedFile();
    PersistedFile(const PersistedFile&) = delete;
    PersistedFile& operator=(const PersistedFile&) = delete;

    const std::string& fileName() const { return _fileName; }

    std::string getValue(const std::string& key, const std::string& defaultValue) const;
    template <class T>
    T getValue(const std::string& key, T defaultValue) const;
    template <class T>
    void SetValue(const std::string& key, const T& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    /// Writes the whole memory copy to the file, through the file writer: at once in tests, queued
    /// on its background thread in the program. False (logged) when nothing could be written or
    /// queued (no file, or one that must not be written over); true once written or queued. A
    /// queued write that fails later is logged and shown by the storage notice, not answered here.
    bool Sync();

    platform::SaveFile& file() { return *_file; }

  private:
    std::string _fileName;
    platform::SaveFile* _file;  // owned by the save-file library
};

// Typed access for bool, int, 64-bit int, float, string and dictionaries of strings.
template <>
bool PersistedFile::getValue<bool>(const std::string&, bool) const;
template <>
int PersistedFile::getValue<int>(const std::string&, int) const;
template <>
int64_t PersistedFile::getValue<int64_t>(const std::string&, int64_t) const;
template <>
float PersistedFile::getValue<float>(const std::string&, float) const;
template <>
std::string PersistedFile::getValue<std::string>(const std::string&, std::string) const;
template <>
std::map<std::string, std::string> PersistedFile::getValue<std::map<std::string, std::string>>(
    const std::string&, std::map<std::string, std::string>) const;
template <>
void PersistedFile::SetValue<bool>(const std::string&, const bool&);
template <>
void PersistedFile::SetValue<int>(const std::string&, const int&);
template <>
void PersistedFile::SetValue<int64_t>(const std::string&, const int64_t&);
template <>
void PersistedFile::SetValue<float>(const std::string&, const float&);
template <>
void PersistedFile::SetValue<std::string>(const std::string&, const std::string&);
template <>
void PersistedFile::SetValue<std::map<std::string, std::string>>(
    const std::string&, const std::map<std::string, std::string>&);

/// Where the save-file library keeps its files ("" = the user's data folder, the default). Setting
/// it opens a fresh library there (files already opened elsewhere are not moved).
void setSaveFolder(std::string folder);
/// The folder in use (resolved; empty when no folder could be used and files live in memory).
const std::string& saveFolder();
/// The process's save-file library (each file opened once and shared).
platform::SaveLibrary& saveLibrary();

}  // namespace Brindle::Core
