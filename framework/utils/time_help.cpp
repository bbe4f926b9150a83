/*
 * Supplies the current UTC time as ticks, from a replaceable clock if one is set and otherwise
 * from the system.
 */
#include "framework/utils/time_help.h"

#include <chrono>

namespace Brindle::Utils {
namespace {
std::function<int64_t()>& clockFn() {
    static std::function<int64_t()> fn;
    return fn;
}
}  // namespace

DateTime TimeHelp::Current() {
    if (auto& fn = clockFn()) return {fn()};
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // A tick is 100 ns, so one second, 1,000,000,000 ns, becomes 10,000,000 ticks.
    int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return {kUnixEpochTicks + ticks};
}

void TimeHelp::setClock(std::function<int64_t()> ticksNow) {
    clockFn() = std::move(ticksNow);
}

}  // namespace Brindle::Utils
