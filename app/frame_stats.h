#pragma once

#include <array>
#include <cstdint>

namespace hoopland {

/// Frame times of a run in constant memory, however many frames it has: a histogram of
/// 0.01 ms steps up to 100 ms gives the median to the printed precision; the slowest frame and
/// the count of frames over 16.7 ms are kept exactly.
class FrameStats {
  public:
    void add(double ms);
    long count() const { return _count; }
    /// The middle frame time (of an even count, the upper of the two middle ones); 0 when empty.
    double median() const;
    double slowest() const { return _slowest; }
    long over() const { return _over; }

  private:
    static constexpr int kBins = 10000;  // 0.01 ms each; the last also holds everything slower
    std::array<uint32_t, kBins> _bins{};
    long _count = 0;
    long _over = 0;
    double _slowest = 0;
};

}  // namespace hoopland
