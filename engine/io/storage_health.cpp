/*
 * Keeps one process-wide record of the latest storage failure behind a mutex. The generation moves
 * only when the text really changes, so a reader can compare numbers to notice news, and repeats
 * of one failure count once.
 */
#include "engine/io/storage_health.h"

#include <mutex>

namespace engine {
namespace {
std::mutex& lock() {
    static std::mutex m;
    return m;
}
StorageTrouble& current() {
    static StorageTrouble t;
    return t;
}
}  // namespace

void reportStorageTrouble(std::string why) {
    std::lock_guard guard(lock());
    StorageTrouble& t = current();
    if (t.why == why) return;
    t.why = std::move(why);
    ++t.generation;
}

void clearStorageTrouble() {
    std::lock_guard guard(lock());
    StorageTrouble& t = current();
    if (t.why.empty()) return;
    t.why.clear();
    ++t.generation;
}

StorageTrouble storageTrouble() {
    std::lock_guard guard(lock());
    return current();
}

// Takes the text after the last ": ", then cuts at a semicolon: "cannot write 'x': disk full;
// retrying" gives "disk full".
std::string shortCause(const std::string& message) {
    const size_t colon = message.rfind(": ");
    std::string cause = colon == std::string::npos ? message : message.substr(colon + 2);
    // "...; progress will not be saved this run" and the like: the first clause is the cause.
    if (size_t semi = cause.find(';'); semi != std::string::npos) cause.erase(semi);
    return cause;
}

}  // namespace engine
