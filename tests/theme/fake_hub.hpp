// A small HTTP server on 127.0.0.1 for the theme tests: it serves the model
// files of a model repository (<repo>/resolve/<revision>/<file>) and any other
// route a test adds, one connection at a time, and counts the requests per path.
// A route can announce its length or not, send its body slowly, or answer a status.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qv::testing {

struct HubRoute {
    std::string body;
    int status = 200;
    bool announce_length = true;
    std::optional<std::size_t> announced_length;  // a length that lies
    std::size_t block = 65536;                    // bytes per write
    std::chrono::milliseconds pause{0};           // between blocks
};

class FakeHub {
public:
    FakeHub() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 8);
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeHub() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }
    FakeHub(FakeHub const&) = delete;
    FakeHub& operator=(FakeHub const&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void route(std::string const& path, HubRoute route) {
        std::lock_guard lock(m_mutex);
        m_routes[path] = std::move(route);
    }
    int requests(std::string const& path) const {
        std::lock_guard lock(m_mutex);
        auto it = m_counts.find(path);
        return it == m_counts.end() ? 0 : it->second;
    }
    int total_requests() const {
        std::lock_guard lock(m_mutex);
        int total = 0;
        for (auto const& [path, count] : m_counts) total += count;
        return total;
    }

private:
    void serve() {
        while (!m_stopping) {
            int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            handle(client);
            ::close(client);
        }
    }
    void handle(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        auto const first_space = request.find(' ');
        auto const second_space = request.find(' ', first_space + 1);
        std::string const path = request.substr(first_space + 1, second_space - first_space - 1);
        HubRoute route{.body = "not found", .status = 404};
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[path];
            if (auto it = m_routes.find(path); it != m_routes.end()) route = it->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
        if (route.announce_length) {
            head += "Content-Length: " + std::to_string(route.announced_length.value_or(route.body.size())) +
                    "\r\n";
        }
        head += "\r\n";
        if (!send_all(client, head)) return;
        for (std::size_t offset = 0; offset < route.body.size() && !m_stopping; offset += route.block) {
            if (!send_all(client, std::string_view(route.body).substr(offset, route.block))) return;
            if (route.pause.count() > 0) std::this_thread::sleep_for(route.pause);
        }
    }
    static bool send_all(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, HubRoute> m_routes;
    std::map<std::string, int> m_counts;
    std::thread m_thread;
};

}  // namespace qv::testing
