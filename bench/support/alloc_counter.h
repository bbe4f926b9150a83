#pragma once

#include <cstdint>

namespace bench {

/// Heap allocations made by this process so far, on any thread: every malloc, calloc, realloc,
/// aligned_alloc, posix_memalign and memalign (so every operator new too), including those
/// made inside the libraries we use (fonts, text shaping, SDL).
uint64_t allocationCount();

/// While on, every allocation prints its call stack to stderr: to find the source
/// of an allocation that should not be there.
void setAllocationTrace(bool on);

/// Counts the allocations made while alive.
class AllocationScope {
public:
    AllocationScope() : _start(allocationCount()) {}
    uint64_t count() const { return allocationCount() - _start; }

private:
    uint64_t _start;
};

}  // namespace bench
