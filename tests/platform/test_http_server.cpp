/*
 * Runs a small HTTP server on a thread of its own, which notes the first line of each request and
 * sends back a scripted answer. The constructor binds, listens and starts serve(), which accepts
 * one client at a time; handle() finishes with that client before the next is accepted. Scripts
 * and noted lines are shared with the calling thread under _mutex.
 */
#include "test_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace test {
namespace {

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

int bindLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one it was.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

void sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    // send may take only part of the data, so each round goes on from `sent`.
    while (sent < data.size()) {
        // The client may hang up early (size cap): no SIGPIPE for that.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += size_t(n);
    }
}

}  // namespace

TestHttpServer::TestHttpServer() {
    _listen = bindLoopback(_port);
    ::listen(_listen, 16);
    if (::pipe2(_wake, O_CLOEXEC) != 0) _wake[0] = _wake[1] = -1;
    // Started last, since serve() polls _listen and _wake at once.
    _thread = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
    char stop = 1;
    // Nobody reads this byte, so the pipe stays readable and ends both the wait in handle() and
    // the loop in serve().
    if (::write(_wake[1], &stop, 1) != 1) {
    }
    _thread.join();
    // The server thread adds to _held without the lock, so it is read only after the join.
    for (int fd : _held) ::close(fd);
    ::close(_listen);
    ::close(_wake[0]);
    ::close(_wake[1]);
}

int TestHttpServer::closedPort() {
    int port = 0;
    int fd = bindLoopback(port);
    ::close(fd);
    return port;
}

void TestHttpServer::respond(Response response) {
    std::lock_guard lock(_mutex);
    _response = std::move(response);
}

void TestHttpServer::respond(const std::string& path, Response response) {
    std::lock_guard lock(_mutex);
    // Replacing in place keeps one entry per path.
    for (auto& [p, r] : _byPath) {
        if (p == path) {
            r = std::move(response);
            return;
        }
    }
    _byPath.emplace_back(path, std::move(response));
}

std::string TestHttpServer::url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(_port) + pathAndQuery;
}

std::vector<std::string> TestHttpServer::requestLines() const {
    std::lock_guard lock(_mutex);
    return _lines;
}

void TestHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{_listen, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            int client = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) handle(client);
        }
    }
}

void TestHttpServer::handle(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd fds[2] = {{client, POLLIN, 0}, {_wake[0], POLLIN, 0}};
        // Five seconds of silence or a stop ends the reading, but what has arrived is still noted
        // and answered.
        if (::poll(fds, 2, 5000) <= 0 || fds[1].revents) break;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
    }
    Response response;
    {
        std::lock_guard lock(_mutex);
        std::string line = request.substr(0, request.find("\r\n"));
        _lines.push_back(line);
        response = _response;
        size_t start = line.find(' ');
        if (start != std::string::npos) {
            // For "GET /a?x=1 HTTP/1.1", start is 3 and end is 6, which gives the path "/a".
            size_t end = line.find_first_of(" ?", start + 1);
            std::string path = line.substr(
                start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
            for (const auto& [p, r] : _byPath) {
                if (p == path) response = r;
            }
        }
    }
    // Counted before anything is sent, so a client holding its answer is already included.
    ++_requests;
    if (response.hang) {
        // Kept open, so the client sees neither data nor an end until the destructor closes it.
        _held.push_back(client);
        return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      reasonPhrase(response.status) + "\r\n";
    // Declaring 100 bytes for a body of 10 makes the client see the connection end 90 bytes early.
    out += "Content-Length: " +
           std::to_string(response.declaredLength >= 0 ? size_t(response.declaredLength)
                                                       : response.body.size()) +
           "\r\n";
    out += "Connection: close\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    sendAll(client, out);
    ::shutdown(client, SHUT_WR);
    ::close(client);
}

}  // namespace test
