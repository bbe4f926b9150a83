#pragma once

#include <cstdint>

namespace bench {

/// Heap allocations made by this process so far, on any thread: every malloc, calloc, realloc,
/// aligned_alloc, posix_memalign and memalign (so every operator new too), including those
/// made inside the libraries we use (fonts, text shaping, SDL).
uint64_t allocationCount();
/// The same, made by the calling thread only: a frame's own, without the worker threads'
/// (a trailer being encoded, content being generated).
uint64_t threadAllocationCount();

/// Bytes of heap in use now (allocated and not yet freed, by every thread): what a long run's
/// memory is made of, without the pages the allocator keeps for later or the sanitizer's own.
uint64_t liveHeapBytes();

/// While on, every allocation of the calling thread prints its call stack to stderr: to find
/// the source of an allocation that should not be there.
void setAllocationTrace(bool on);

/// Counts the allocations made while alive: by every thread, and by the one that made it.
class AllocationScope {
  public:
    AllocationScope() : _start(allocationCount()), _threadStart(threadAllocationCount()) {}
    uint64_t count() const { return allocationCount() - _start; }
    uint64_t threadCount() const { return threadAllocationCount() - _threadStart; }

  private:
    uint64_t _start;
    uint64_t _threadStart;
};

}  // namespace bench
