#include "engine/core/allocator.h"

#include <cstdlib>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

void tuneAllocator() {
#if defined(__GLIBC__)
    // glibc raises the threshold to the size of each mapped block that is freed, up to 32 MB.
    // Video frames (1.3 MB) and decoder buffers then come from the heaps of short-lived decode
    // threads and stay there once freed: a few megabytes held for the rest of the run, in steps
    // whenever a video plays longer than before. A fixed threshold (its usual start value) keeps
    // large blocks in mappings of their own, given back when freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace engine
