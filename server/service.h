#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/store.h"
#include "server/verifier.h"

namespace httplib {
class Server;
}

namespace hoopland::server {

/// A token bucket per key: `burst` requests at once, refilled at `perMinute`.
class RateLimiter {
  public:
    RateLimiter(double perMinute, double burst) : _rate(perMinute / 60.0), _burst(burst) {}
    /// Takes a token for `key`; false (with the seconds until the next one) when none is left.
    bool take(const std::string& key, int& retryAfter);

  private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point at;
    };
    double _rate, _burst;
    std::mutex _mutex;
    std::map<std::string, Bucket> _buckets;
};

struct ServiceOptions {
    int port = 8627;
    std::string host = "127.0.0.1";
    double installPerMinute = 30, installBurst = 10;
    double addressPerMinute = 120, addressBurst = 60;
    int httpThreads = 8;
};

/// The leaderboard service's HTTP side: takes signed runs into the queue, answers the board.
class Service {
  public:
    Service(Store& store, Verifier& verifier, ServiceOptions options);
    ~Service();
    /// Binds the port; false with `error` set.
    bool bind(std::string& error);
    int port() const { return _port; }
    /// Serves until stop() (from another thread or a signal).
    void run();
    void stop();

  private:
    void routes();

    Store& _store;
    Verifier& _verifier;
    ServiceOptions _options;
    std::unique_ptr<httplib::Server> _http;
    RateLimiter _perInstall, _perAddress;
    int _port = 0;
};

}  // namespace hoopland::server
