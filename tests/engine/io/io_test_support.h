#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_folder.h"

namespace test {

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeText(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

/// Makes every write that grows a file past `bytes` fail (EFBIG), as a full disk would, until
/// destroyed. Works for root too, unlike folder permissions.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        _oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &_old);
        rlimit limit = _old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        ::signal(SIGXFSZ, _oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit _old{};
    sighandler_t _oldHandler;
};

/// Makes `folder` read-only while alive. `enforced()` is false when the process can write
/// there anyway (running as root), and tests that rely on it skip.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::string folder) : _folder(std::move(folder)) {
        ::chmod(_folder.c_str(), 0555);
        _enforced = ::access(_folder.c_str(), W_OK) != 0;
    }
    ~ReadOnlyFolder() { ::chmod(_folder.c_str(), 0755); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool enforced() const { return _enforced; }

  private:
    std::string _folder;
    bool _enforced = false;
};

}  // namespace test
