#include "alloc_counter.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstddef>

// Two ways to see every allocation. Under AddressSanitizer its allocator owns malloc and calls
// a hook on each allocation. Otherwise this program defines the C allocation functions itself
// (the executable's definitions win over the C library's for every caller, shared libraries
// included) and hands each to the C library's own implementation.

namespace {
std::atomic<uint64_t> g_allocations{0};
// The executable's own thread-local: set up with the thread, no allocation to reach it.
thread_local uint64_t tAllocations = 0;
thread_local bool t_tracing = false;  // only the thread that asked prints its stacks
inline void counted() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++tAllocations;
}
}  // namespace

namespace bench {
uint64_t threadAllocationCount() {
    return tAllocations;
}
}  // namespace bench

#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__)
#define HOOPLAND_ALLOC_HOOKS 1
#elif __has_feature(address_sanitizer)
#define HOOPLAND_ALLOC_HOOKS 1
#endif
#endif

#ifdef HOOPLAND_ALLOC_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" void __sanitizer_print_stack_trace();
extern "C" size_t __sanitizer_get_current_allocated_bytes();
namespace {
std::atomic<bool> g_trace{false};
void onMalloc(const volatile void*, size_t) {
    counted();
    // Where an unwanted allocation comes from (see setAllocationTrace).
    if (t_tracing && g_trace.exchange(false)) {
        __sanitizer_print_stack_trace();
        g_trace = true;
    }
}
void onFree(const volatile void*) {}
const int g_installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
}  // namespace

namespace bench {
void setAllocationTrace(bool on) {
    t_tracing = on;
    g_trace = on;
}
uint64_t allocationCount() {
    (void)g_installed;
    return g_allocations.load(std::memory_order_relaxed);
}
uint64_t liveHeapBytes() {
    return __sanitizer_get_current_allocated_bytes();
}
}  // namespace bench

#else

#include <execinfo.h>
#include <malloc.h>

namespace {
std::atomic<bool> g_trace{false};
// Where an unwanted allocation comes from (see setAllocationTrace); backtrace_symbols_fd
// writes without allocating, and the flag is down while it runs.
inline void traced() {
    if (t_tracing && g_trace.load(std::memory_order_relaxed) && g_trace.exchange(false)) {
        void* frames[40];
        const int n = backtrace(frames, 40);
        backtrace_symbols_fd(frames, n, 2);
        const char end[] = "--\n";
        (void)!write(2, end, sizeof end - 1);
        g_trace = true;
    }
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    counted();
    traced();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    counted();
    traced();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    counted();
    traced();
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    counted();
    traced();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    counted();
    traced();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    counted();
    void* p = __libc_memalign(alignment, n);
    if (!p && n) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace bench {
void setAllocationTrace(bool on) {
    t_tracing = on;
    g_trace = on;
}
uint64_t allocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}
uint64_t liveHeapBytes() {
    // Small blocks in use plus the large ones the C library maps on their own.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}
}  // namespace bench

#endif
