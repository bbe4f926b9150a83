#include "engine/core/routine.h"

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HOOPLAND_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HOOPLAND_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HOOPLAND_POISON(p, n) ((void)(p), (void)(n))
#define HOOPLAND_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace engine {
namespace {

// Coroutine frames by size class of 64 bytes, up to 4 KiB; larger ones go to the heap each time.
constexpr std::size_t kGrain = 64;
constexpr std::size_t kClasses = 64;
constexpr int kKeepPerClass = 64;  // enough for every routine of a busy scene at once

struct FreeBlock {
    FreeBlock* next;
};

struct FramePool {
    FreeBlock* free[kClasses] = {};
    int kept[kClasses] = {};
    bool alive = true;
    ~FramePool() {
        alive = false;
        for (std::size_t c = 0; c < kClasses; ++c)
            while (FreeBlock* head = free[c]) {
                HOOPLAND_UNPOISON(head, c * kGrain);
                free[c] = head->next;
                ::operator delete(head);
            }
    }
};

thread_local FramePool tPool;

std::size_t classOf(std::size_t size) {
    return (size + kGrain - 1) / kGrain;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = classOf(size);
    if (c >= kClasses) return ::operator new(size);
    // Always a whole class, even when this thread's pool is gone: the block may end in a pool.
    if (!tPool.alive) return ::operator new(c* kGrain);
    if (FreeBlock* b = tPool.free[c]) {
        HOOPLAND_UNPOISON(b, c * kGrain);
        tPool.free[c] = b->next;
        --tPool.kept[c];
        return b;
    }
    return ::operator new(c* kGrain);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    const std::size_t c = classOf(size);
    // A frame may end on another thread than it began on: any pool of its class takes it, as
    // blocks of one class are all the same size.
    if (c >= kClasses || !tPool.alive || tPool.kept[c] >= kKeepPerClass) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = tPool.free[c];
    tPool.free[c] = b;
    ++tPool.kept[c];
    // A kept frame is out of bounds for the sanitizer until it is handed out again, so a use
    // after the routine ended is still caught; the link word stays readable for the pool.
    HOOPLAND_POISON(reinterpret_cast<char*>(p) + sizeof(FreeBlock), c * kGrain - sizeof(FreeBlock));
}

}  // namespace engine
