#include "engine/core/shared_library.h"

#include <dlfcn.h>

#include "engine/core/log.h"

namespace engine {

bool SharedLibrary::open(const std::string& soname, std::string& error) {
    _soname = soname;
    // A bare soname: the linker's own search, as for the libraries the program starts with.
    // Local binding keeps its symbols from standing in for anyone else's.
    _handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (_handle) return true;
    const char* why = dlerror();
    // The loader's text starts with the name: "libx.so.1: cannot open shared object file: ...".
    error = why ? std::string(why) : soname + ": cannot be loaded";
    return false;
}

void* SharedLibrary::find(const char* name, std::string& error) const {
    if (!_handle) {
        error = _soname + " is not loaded";
        return nullptr;
    }
    dlerror();
    void* p = dlsym(_handle, name);
    if (!p) error = _soname + " has no function " + name;
    return p;
}

void logLibraryUnavailable(const std::string& line) {
    log::warning(line);
}

}  // namespace engine
