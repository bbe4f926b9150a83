#pragma once

#include <cstdint>
#include <functional>

namespace Brindle::Utils {

/// A span of 100-nanosecond ticks.
struct TimeSpan {
    int64_t ticks = 0;
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerHour = kTicksPerSecond * 3600;
    static constexpr int64_t kTicksPerDay = kTicksPerHour * 24;
    static TimeSpan fromHours(double h) {
        return {static_cast<int64_t>(h * static_cast<double>(kTicksPerHour))};
    }
    static TimeSpan fromSeconds(double s) {
        return {static_cast<int64_t>(s * static_cast<double>(kTicksPerSecond))};
    }
    double totalDays() const { return static_cast<double>(ticks) / kTicksPerDay; }
    double totalHours() const { return static_cast<double>(ticks) / kTicksPerHour; }
    double totalSeconds() const { return static_cast<double>(ticks) / kTicksPerSecond; }
    /// Whole days, truncated towards zero.
    int days() const { return static_cast<int>(ticks / kTicksPerDay); }
    /// The hours part (0 to 23, negative for negative spans).
    int hours() const { return static_cast<int>((ticks / kTicksPerHour) % 24); }
    int minutes() const { return static_cast<int>((ticks / (kTicksPerSecond * 60)) % 60); }
    int seconds() const { return static_cast<int>((ticks / kTicksPerSecond) % 60); }
    TimeSpan operator-(TimeSpan o) const { return {ticks - o.ticks}; }
    bool operator<(TimeSpan o) const { return ticks < o.ticks; }
};

/// A UTC date-time as ticks since 0001-01-01 00:00.
struct DateTime {
    int64_t ticks = 0;
    /// The same day at 00:00:00.
    DateTime date() const { return {ticks - ticks % TimeSpan::kTicksPerDay}; }
    TimeSpan operator-(DateTime o) const { return {ticks - o.ticks}; }
    DateTime operator+(TimeSpan s) const { return {ticks + s.ticks}; }
};

/// UTC time spans on tick counts.
class TimeHelp {
  public:
    /// Ticks of the Unix epoch (1970-01-01).
    static constexpr int64_t kUnixEpochTicks = 621355968000000000LL;
    static DateTime Current();
    static TimeSpan GetTimeSince(DateTime time) { return Current() - time; }
    static TimeSpan GetTimeSince(int64_t ticks) { return {Current().ticks - ticks}; }
    /// Replaces the clock (tests); an empty function restores the system clock.
    static void setClock(std::function<int64_t()> ticksNow);
};

}  // namespace Brindle::Utils
