// What the transcription connection tests share: an io_context on a thread of its own,
// attempts and reads waited for with a bound that names what was awaited, a TCP source
// standing in for the program-audio feed, and the fake gateway's scenario with its token.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <random>
#include <thread>

#include "assistant/transcription/pcm_feed.hpp"
#include "assistant/transcription/transcription_socket.hpp"
#include "fake_gateway.hpp"

namespace qv::assistant::testing {

using namespace std::chrono_literals;

// An io_context served by one thread for the life of a test.
class IoThread {
public:
    IoThread() : m_work(m_io.get_executor()), m_thread([this] { m_io.run(); }) {}
    ~IoThread() {
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }
    boost::asio::io_context& io() { return m_io; }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

// What an attempt gave: "connected", "stopped" or the failure sentence, and the socket.
struct Attempted {
    std::string outcome;
    std::unique_ptr<TranscriptionSocket> socket;
};

inline Attempted settle(ConnectOutcome outcome) {
    if (auto* connected = std::get_if<Connected>(&outcome))
        return {"connected", std::move(connected->socket)};
    if (std::holds_alternative<Stopped>(outcome)) return {"stopped", nullptr};
    return {std::get<Failed>(outcome).message, nullptr};
}

// Starts an attempt; the future gives its outcome.
inline std::future<Attempted> attempt(IoThread& io, std::string token, StopWatch stop,
                                      std::chrono::seconds timeout = 5s) {
    auto promise = std::make_shared<std::promise<Attempted>>();
    auto future = promise->get_future();
    connect_transcription_socket(
        io.io(), {.timeout = timeout, .access_token = std::move(token)}, std::move(stop),
        [promise](ConnectOutcome outcome) { promise->set_value(settle(std::move(outcome))); });
    return future;
}

inline Attempted wait(std::future<Attempted>& future, std::chrono::milliseconds limit, char const* what) {
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "waited " << limit.count() << " ms for " << what;
        return {"no outcome", nullptr};
    }
    return future.get();
}

// The default time-out is far above what a local gateway needs, so that only a test that
// waits for the time-out on purpose ever meets it, however busy the machine.
inline Attempted connect_now(IoThread& io, std::string token, std::chrono::seconds timeout = 20s) {
    StopSender stop;
    auto future = attempt(io, std::move(token), stop.watch(), timeout);
    return wait(future, timeout + 5s, "the connection attempt");
}

// The next text message, or "lost: <sentence>".
inline std::string read_next(TranscriptionSocket& socket, std::chrono::milliseconds limit = 20s) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto future = promise->get_future();
    socket.read_text([promise](Result<std::string> message) {
        promise->set_value(message ? *message : "lost: " + message.error().message);
    });
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "waited " << limit.count() << " ms for a message from the fake gateway";
        return "no message";
    }
    return future.get();
}

inline std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[32];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string hex;
    char const* digits = "0123456789abcdef";
    for (unsigned int index = 0; index < size; ++index) {
        hex += digits[digest[index] >> 4];
        hex += digits[digest[index] & 15];
    }
    return hex;
}

inline std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

inline std::span<std::uint8_t const> as_bytes(std::string const& bytes) {
    return {reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size()};
}

inline std::size_t open_descriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The descriptors open once connections closed by earlier steps have gone: the count
// when it has not changed for 50 ms (at most 20 s of waiting).
inline std::size_t settled_descriptors() {
    std::size_t count = open_descriptors();
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    auto stable_since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::size_t const now = open_descriptors();
        if (now != count) {
            count = now;
            stable_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stable_since >= 50ms) {
            return count;
        }
    }
    ADD_FAILURE() << "the open descriptors did not settle within 20 s";
    return count;
}

// A TCP source standing in for the program-audio feed's relay: it accepts one
// connection on 127.0.0.1 and writes what the test gives it. One that never accepts
// leaves connections waiting in its queue of one.
class FeedStandIn final : public PcmFeedLease {
public:
    enum class Accepts { Yes, Never };

    explicit FeedStandIn(Accepts accepts = Accepts::Yes) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(m_listener, accepts == Accepts::Never ? 0 : 1), 0);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        if (accepts == Accepts::Never) return;
        m_accepted =
            std::async(std::launch::async, [this] { return ::accept(m_listener, nullptr, nullptr); });
    }
    ~FeedStandIn() override {
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        if (m_connection >= 0) ::close(m_connection);
    }

    std::uint16_t port() const override { return m_port; }

    void write(std::string_view bytes) {
        if (m_connection < 0) {
            if (m_accepted.wait_for(20s) != std::future_status::ready) {
                ADD_FAILURE() << "waited 20 s for the relay to connect to the feed stand-in";
                return;
            }
            m_connection = m_accepted.get();
        }
        while (!bytes.empty()) {
            ssize_t sent = ::send(m_connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            ASSERT_GT(sent, 0);
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

private:
    int m_listener = -1;
    int m_connection = -1;
    std::uint16_t m_port = 0;
    std::future<int> m_accepted;
};

inline Result<boost::asio::ip::tcp::socket> feed_connection(IoThread& io, PcmFeedLease const& lease) {
    auto promise = std::make_shared<std::promise<Result<boost::asio::ip::tcp::socket>>>();
    auto future = promise->get_future();
    connect_pcm_feed(io.io(), lease, [promise](Result<boost::asio::ip::tcp::socket> feed) {
        promise->set_value(std::move(feed));
    });
    if (future.wait_for(20s) != std::future_status::ready) {
        ADD_FAILURE() << "waited 20 s for the feed connection";
        return Error::io("no answer");
    }
    return future.get();
}

// Connects to the stand-in feed and relays each of its reads to `socket`; none (with
// a test failure) when the feed does not connect.
inline std::shared_ptr<AudioRelay> relay_feed(IoThread& io, PcmFeedLease const& feed,
                                              TranscriptionSocket& socket) {
    auto stream = feed_connection(io, feed);
    if (!stream) {
        ADD_FAILURE() << stream.error().message;
        return nullptr;
    }
    return AudioRelay::start(
        std::move(stream).value(),
        [&socket](std::span<std::uint8_t const> bytes) { socket.send_audio(bytes); }, [](Error) {});
}

inline constexpr char const* TOKEN = "tok-3f9a.gateway";

inline Json scenario(Json extra = Json::object()) {
    Json config = {{"token", TOKEN}, {"provider", "deepgram"}};
    config.update(extra);
    return config;
}

// The scenario of a gateway that speaks TLS with the test certificates in `folder`.
inline Json tls_scenario(std::filesystem::path const& folder) {
    return scenario(
        {{"tls", {{"cert", (folder / "server.pem").string()}, {"key", (folder / "server.key").string()}}}});
}

}  // namespace qv::assistant::testing
