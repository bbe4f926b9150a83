#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test {

/// A tiny HTTP/1.1 server on a free loopback port, answering every request with the scripted
/// response (or, when told to hang, reading the request and never answering).
class TestHttpServer {
  public:
    struct Response {
        Response(int status = 200, std::string body = {},
                 std::vector<std::pair<std::string, std::string>> headers = {})
            : status(status), body(std::move(body)), headers(std::move(headers)) {}
        static Response hanging() {
            Response r;
            r.hang = true;
            return r;
        }
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        bool hang = false;
        /// Content-Length sent instead of the body's size (a truncated answer), when >= 0.
        long declaredLength = -1;
    };

    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void respond(Response response);
    /// The answer to requests for `path` (the request target without its query); other paths
    /// get the general answer.
    void respond(const std::string& path, Response response);
    std::string url(const std::string& pathAndQuery = "/config") const;
    int port() const { return _port; }
    int requestCount() const { return _requests; }
    /// The first line of each request received ("GET /config HTTP/1.1").
    std::vector<std::string> requestLines() const;

    /// A loopback port on which nothing listens.
    static int closedPort();

  private:
    void serve();
    void handle(int client);

    int _listen = -1;
    int _wake[2] = {-1, -1};
    int _port = 0;
    std::atomic<int> _requests{0};
    mutable std::mutex _mutex;
    Response _response;
    std::vector<std::pair<std::string, Response>> _byPath;
    std::vector<std::string> _lines;
    std::vector<int> _held;  // connections left hanging
    std::thread _thread;
};

}  // namespace test
