// The EM_JS and EM_ASM blocks of this file are JavaScript, which the C++ formatter breaks.
// clang-format off
// The save folder's lock in the browser: the page asks for the Web Lock "hoopland-save" before
// the program starts (pre.js), so of two tabs of the game only the first saves. flock() in the
// page's file system locks nothing across tabs.
#include <emscripten.h>

#include "engine/io/folder_lock.h"

namespace engine {
namespace {
// 1: this tab holds the lock; 0: another tab does; -1: the browser has no Web Locks (one tab
// is assumed, as before).
EM_JS(int, pageSaveLock, (), {
    return Module.hooplandSaveLock === 'held' ? 1 : Module.hooplandSaveLock === 'elsewhere' ? 0 : -1;
});
}  // namespace

FolderLock::~FolderLock() {
    release();
}

void FolderLock::release() {
    _fd = -1;  // the page keeps the Web Lock for its lifetime
}

bool FolderLock::acquire(const std::string& folder, std::string* error, bool* heldElsewhere, bool* replacedLink) {
    release();
    if (heldElsewhere) *heldElsewhere = false;
    if (replacedLink) *replacedLink = false;
    if (pageSaveLock() == 0) {
        if (heldElsewhere) *heldElsewhere = true;
        if (error) *error = "'" + folder + "' is in use by the game in another tab";
        return false;
    }
    _fd = 0;
    return true;
}

}  // namespace engine
