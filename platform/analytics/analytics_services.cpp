/*
 * Holds a payload as a vector searched linearly, so keys stay unique.
 */
#include "platform/analytics/analytics_services.h"

namespace platform {

void EventPayload::set(const std::string& key, EventValue value) {
    for (Entry& e : _entries) {
        if (e.first == key) {
            e.second = std::move(value);
            return;
        }
    }
    _entries.emplace_back(key, std::move(value));
}

// The pointer leads into the vector, so a later set() that adds a key may invalidate it.
const EventValue* EventPayload::find(const std::string& key) const {
    for (const Entry& e : _entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

}  // namespace platform
