#pragma once

#include <cstdint>

namespace bench {

/// Heap allocations made by this process so far (every operator new counts).
uint64_t allocationCount();

/// Counts the allocations made while alive.
class AllocationScope {
public:
    AllocationScope() : _start(allocationCount()) {}
    uint64_t count() const { return allocationCount() - _start; }

private:
    uint64_t _start;
};

}  // namespace bench
