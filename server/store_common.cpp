#include <ctime>

#include "server/store.h"

namespace hoopland::server {

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

std::string isoTime(int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace hoopland::server
