#pragma once

#include <chrono>
#include <string>

namespace engine {

/// A moment written in UTC with a strftime format (stamps in file names, dated records, logs).
std::string utcText(std::chrono::system_clock::time_point when, const char* format);

/// The present moment as an ISO 8601 UTC stamp, "2026-12-22T21:53:02Z".
std::string utcNowIso();

}  // namespace engine
