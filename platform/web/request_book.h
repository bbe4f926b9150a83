#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "engine/core/log.h"
#include "platform/web/web_requests.h"

namespace platform::detail {

/// The main thread's book of the requests in flight: each one's completion and its link
/// (redacted, for messages). The desktop's worker and the browser's fetch keep it alike.
struct RequestBook {
    std::unordered_map<WebRequestId, WebRequests::Completion> completions;
    std::unordered_map<WebRequestId, std::string> links;

    /// Takes out the completion of a request that finished; none when it was cancelled meanwhile.
    std::optional<WebRequests::Completion> take(WebRequestId id) {
        auto found = completions.find(id);
        if (found == completions.end()) return std::nullopt;
        WebRequests::Completion done = std::move(found->second);
        completions.erase(found);
        links.erase(id);
        return done;
    }

    /// Forgets a request cancelled before it finished, and says so in the log; false when it had
    /// already finished or been cancelled.
    bool cancel(WebRequestId id) {
        if (completions.erase(id) == 0) return false;
        auto link = links.find(id);
        engine::log::warning("web: GET " +
                             (link == links.end() ? std::string("request") : link->second) +
                             " cancelled");
        if (link != links.end()) links.erase(link);
        return true;
    }
};

}  // namespace platform::detail
