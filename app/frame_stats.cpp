/*
 * Files each frame time into a 0.01 ms histogram bin and walks the bins to find the median.
 */
#include "app/frame_stats.h"

#include <algorithm>

namespace hoopland {

void FrameStats::add(double ms) {
    // Written as a negation so that NaN becomes 0 too, instead of reaching the int cast.
    if (!(ms >= 0)) ms = 0;
    const int bin = ms >= kBins / 100.0 ? kBins - 1 : int(ms * 100.0);
    if (_bins[size_t(bin)] < UINT32_MAX) ++_bins[size_t(bin)];
    ++_count;
    if (ms > 1000.0 / 60.0) ++_over;
    _slowest = std::max(_slowest, ms);
}

double FrameStats::median() const {
    if (_count == 0) return 0;
    const long target = _count / 2;  // the index the sorted list would answer
    long seen = 0;
    for (int b = 0; b < kBins; ++b) {
        seen += _bins[size_t(b)];
        if (seen > target) {
            if (b == kBins - 1) return _slowest;
            // Answers the bin's middle, capped at the slowest frame: a lone 5.001 ms gives 5.001,
            // not 5.005.
            return std::min(_slowest, (b + 0.5) / 100.0);
        }
    }
    return _slowest;
}

}  // namespace hoopland
