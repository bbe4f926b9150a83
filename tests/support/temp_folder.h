/*
 * Gives a test a folder of its own for the length of a scope, under TMPDIR or else /tmp. The
 * constructor creates it, and the destructor deletes whatever the test left there.
 */
#pragma once

#include <stdlib.h>
#include <unistd.h>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

/// A fresh folder for one test, removed with everything in it afterwards.
class TempFolder {
  public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/hoopland-test-XXXXXX";
        // mkdtemp replaces the X's in place, so the string holds the real name afterwards. On
        // failure _path stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) _path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!_path.empty()) std::filesystem::remove_all(_path, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string file(std::string_view name) const { return _path + "/" + std::string(name); }
    /// The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(_path)) {
            out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    std::string _path;
};

}  // namespace test
