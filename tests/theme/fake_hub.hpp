// A small HTTP server on 127.0.0.1 for the tests that fetch: it serves the routes
// a test adds, each connection on its own thread, counts the requests per path and
// keeps each request (head and body) for comparison. A route can announce its
// length or not, wait before its head, send its body slowly, answer a status, or
// drop the connection part way. Its waits end as soon as the hub is destroyed.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

struct HubRoute {
    std::string body;
    int status = 200;
    bool announce_length = true;
    std::optional<std::size_t> announced_length;  // a length that lies
    std::size_t block = 65536;                    // bytes per write
    std::chrono::milliseconds pause{0};           // between blocks
    std::chrono::milliseconds head_delay{0};      // before the head
    // Closes the connection after this many body bytes (0: before the head).
    std::optional<std::size_t> drop_after;
    // Holds the last block until release_held(): the download cannot end before the test says.
    bool hold_last_block = false;
};

// One request as it arrived.
struct HubRequest {
    std::string path;
    std::string head;  // request line and header lines, as sent
    std::string body;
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
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
        for (auto& connection : m_connections) connection.join();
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
    std::vector<HubRequest> recorded() const {
        std::lock_guard lock(m_mutex);
        return m_recorded;
    }
    // Lets every held last block go.
    void release_held() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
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
            m_connections.emplace_back([this, client] {
                handle(client);
                ::close(client);
            });
        }
    }
    // Waits for release_held() or the hub's end; false when the hub is ending.
    bool wait_for_release() {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_released || m_stopping.load(); });
        return !m_stopping.load();
    }
    // Waits for the time or the hub's end; false when the hub is ending.
    bool wait(std::chrono::milliseconds time) {
        std::unique_lock lock(m_mutex);
        return !m_wake.wait_for(lock, time, [this] { return m_stopping.load(); });
    }
    static std::size_t announced_length(std::string const& head) {
        std::string lowered;
        for (char c : head) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        auto const at = lowered.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
    }
    void handle(int client) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        auto const head_end = request.find("\r\n\r\n") + 4;
        std::string const head = request.substr(0, head_end);
        std::size_t const body_length = announced_length(head);
        while (request.size() < head_end + body_length) {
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
            m_recorded.push_back(HubRequest{.path = path, .head = head, .body = request.substr(head_end)});
            if (auto it = m_routes.find(path); it != m_routes.end()) route = it->second;
        }
        if (route.head_delay.count() > 0 && !wait(route.head_delay)) return;
        if (route.drop_after == std::size_t{0}) return;
        std::string reply_head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
        if (route.announce_length) {
            reply_head +=
                "Content-Length: " + std::to_string(route.announced_length.value_or(route.body.size())) +
                "\r\n";
        }
        reply_head += "\r\n";
        if (!send_all(client, reply_head)) return;
        std::string_view const body =
            std::string_view(route.body).substr(0, route.drop_after.value_or(route.body.size()));
        for (std::size_t offset = 0; offset < body.size() && !m_stopping; offset += route.block) {
            if (route.hold_last_block && offset + route.block >= body.size() && !wait_for_release()) return;
            if (!send_all(client, body.substr(offset, route.block))) return;
            if (route.pause.count() > 0 && !wait(route.pause)) return;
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
    bool m_released = false;
    std::map<std::string, HubRoute> m_routes;
    std::map<std::string, int> m_counts;
    std::vector<HubRequest> m_recorded;
    std::condition_variable m_wake;
    std::vector<std::thread> m_connections;  // touched by the accepting thread, then by the destructor
    std::thread m_thread;
};

}  // namespace qv::testing
