// The loopback media server over real sockets: the token, the asset scope's refusals, byte
// ranges, HEAD, the bounds on the request head, slow clients and the connection cap.
#include "shell/media_server.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempTree {
    fs::path root;
    std::string clip;  // the bytes of media/clip.webm

    TempTree() {
        root = fs::temp_directory_path() / ("qv-media-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(root / "data" / "media");
        fs::create_directories(root / "outside");
        // Larger than one chunk of the server, with bytes that differ by position.
        for (std::size_t index = 0; index < 300'000; ++index)
            clip += static_cast<char>((index * 7 + index / 251) & 0xff);
        write(root / "data" / "media" / "clip.webm", clip);
        write(root / "data" / "media" / "song.MP3", "ID3");
        write(root / "data" / "media" / "notes.db", "private");
        write(root / "outside" / "secret.mp4", "secret");
    }
    ~TempTree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static void write(fs::path const& path, std::string const& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

std::string encoded(std::string const& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

FileDescriptor connect_to(std::uint16_t port) {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A client never waits for ever: a server that neither answers nor closes shows as a timeout.
    timeval limit{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
    return socket;
}

void send_all(FileDescriptor const& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t const sent = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

struct Received {
    std::string bytes;
    bool closed = false;  // the server ended the connection (rather than the client timing out)
};

Received read_to_end(FileDescriptor const& socket) {
    Received received;
    char buffer[65536];
    while (true) {
        ssize_t const got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got > 0) {
            received.bytes.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        received.closed = got == 0 || errno == ECONNRESET;
        return received;
    }
}

struct Reply {
    int status = 0;
    std::string head;
    std::string body;
    std::optional<std::string> header(std::string const& name) const {
        auto const at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::nullopt;
        auto const start = at + name.size() + 4;
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

// Polls `done` every 20 ms until it holds, at most 20 s; whether it held.
template <class Done>
bool eventually(Done const& done) {
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::usleep(20'000);
    }
    return true;
}

// Whether the server's end of the client's connection has been closed: the kernel's table
// shows it past ESTABLISHED (or gone), which a client that reads nothing cannot see itself.
bool server_end_closed(FileDescriptor const& client, std::uint16_t server_port) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(client.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
    char server_end[64];
    std::snprintf(server_end, sizeof server_end, "0100007F:%04X 0100007F:%04X ", server_port,
                  ntohs(local.sin_port));
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        auto const at = line.find(server_end);
        if (at == std::string::npos) continue;
        return line.compare(at + std::strlen(server_end), 2, "01") != 0;
    }
    return true;
}

Reply exchange(std::uint16_t port, std::string const& request) {
    auto socket = connect_to(port);
    send_all(socket, request);
    auto const received = read_to_end(socket);
    Reply reply;
    auto const end = received.bytes.find("\r\n\r\n");
    if (end == std::string::npos || received.bytes.size() < 12) return reply;
    reply.status = std::stoi(received.bytes.substr(9, 3));
    reply.head = received.bytes.substr(0, end + 2);
    reply.body = received.bytes.substr(end + 4);
    return reply;
}

struct ServerFixture : ::testing::Test {
    TempTree tree;
    AssetScope scope;
    std::unique_ptr<MediaServer> server;
    std::string token;

    // Limits no request of a test comes near, however busy the machine; the tests of a limit
    // set their own.
    void SetUp() override { start({.head_time_limit = 20s, .stall_time_limit = 20s, .max_connections = 4}); }

    void start(MediaServerOptions const& options) {
        scope.allow_library_of(tree.root / "data");
        auto started = MediaServer::start(scope, options);
        ASSERT_TRUE(started) << started.error().message;
        server = std::move(started).value();
        auto const base = server->base_url();
        auto const prefix = server->origin() + "/";
        ASSERT_TRUE(base.starts_with(prefix));
        token = base.substr(prefix.size(), base.size() - prefix.size() - 1);
    }

    std::string path_of(std::string const& relative) const {
        return encoded((tree.root / relative).string());
    }
    std::string get(std::string const& target, std::string const& headers = "",
                    std::string method = "GET") const {
        return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    }
};

TEST_F(ServerFixture, answers_only_addresses_with_the_token_inside_the_scope) {
    std::size_t const size = tree.clip.size();
    std::string const clip = "/" + token + "/" + path_of("data/media/clip.webm");
    std::string const wrong = std::string(token.size() - 1, '0') + (token.back() == '1' ? "2" : "1");
    std::string many_headers;
    for (int index = 0; index < 65; ++index) many_headers += "X-Filler-" + std::to_string(index) + ": 1\r\n";

    struct Case {
        char const* name;
        std::string request;
        int status;
        std::string body;  // exactly, when the case names it
        std::string content_range = "";
    };
    Case const cases[] = {
        {"whole file", get(clip), 200, tree.clip},
        {"closed range", get(clip, "Range: bytes=100-199\r\n"), 206, tree.clip.substr(100, 100),
         "bytes 100-199/" + std::to_string(size)},
        {"open range over several chunks", get(clip, "range: bytes=1000-\r\n"), 206, tree.clip.substr(1000),
         "bytes 1000-" + std::to_string(size - 1) + "/" + std::to_string(size)},
        {"suffix range", get(clip, "Range: bytes=-10\r\n"), 206, tree.clip.substr(size - 10),
         "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + "/" + std::to_string(size)},
        {"range past the end", get(clip, "Range: bytes=" + std::to_string(size) + "-\r\n"), 416, "",
         "bytes */" + std::to_string(size)},
        {"query ignored", get(clip + "?t=5"), 200, tree.clip},
        {"no token", get("/" + path_of("data/media/clip.webm")), 404, "Not found."},
        {"wrong token of the same length", get("/" + wrong + "/" + path_of("data/media/clip.webm")), 404,
         "Not found."},
        {"token cut short",
         get("/" + token.substr(0, token.size() - 1) + "/" + path_of("data/media/clip.webm")), 404,
         "Not found."},
        {"outside the scope", get("/" + token + "/" + path_of("outside/secret.mp4")), 404, "Not found."},
        {"dot-dot out of the scope", get("/" + token + "/" + path_of("data/media/../../outside/secret.mp4")),
         404, "Not found."},
        {"private file in the scope", get("/" + token + "/" + path_of("data/media/notes.db")), 404,
         "Not found."},
        {"missing file", get("/" + token + "/" + path_of("data/media/gone.webm")), 404, "Not found."},
        {"other method", get(clip, "", "POST"), 405, "Only GET and HEAD are served."},
        {"malformed request line", "GET\r\n\r\n", 400, "The request could not be read."},
        {"absolute-form target", get("http://127.0.0.1" + clip), 400, "The request could not be read."},
        {"too many headers", get(clip, many_headers), 431, "The request head is too large."},
        {"head over the size limit", get(clip, "X-Long: " + std::string(9000, 'a') + "\r\n"), 431,
         "The request head is too large."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const reply = exchange(server->port(), c.request);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_TRUE(reply.body == c.body) << "body of " << reply.body.size() << " bytes";
        EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
        if (!c.content_range.empty()) {
            EXPECT_EQ(reply.header("Content-Range"), c.content_range);
        }
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(reply.header("Content-Type"), "video/webm");
            EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
        }
    }
}

TEST_F(ServerFixture, head_names_the_length_and_type_without_a_body) {
    std::string const song = "/" + token + "/" + path_of("data/media/song.MP3");
    auto const reply = exchange(server->port(), get(song, "", "HEAD"));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Length"), "3");
    EXPECT_EQ(reply.header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(reply.body, "");

    auto const ranged = exchange(server->port(), get(song, "Range: bytes=1-\r\n", "HEAD"));
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.header("Content-Range"), "bytes 1-2/3");
    EXPECT_EQ(ranged.body, "");
}

TEST_F(ServerFixture, a_client_that_never_finishes_its_head_is_cut_off) {
    server.reset();
    start({.head_time_limit = 300ms, .max_connections = 4});
    auto socket = connect_to(server->port());
    send_all(socket, "GET /" + token + "/");
    auto const received = read_to_end(socket);
    EXPECT_TRUE(received.closed) << "the connection stayed open";
    EXPECT_EQ(received.bytes, "");
}

TEST_F(ServerFixture, every_run_has_its_own_token) {
    auto other = MediaServer::start(scope);
    ASSERT_TRUE(other);
    EXPECT_NE((*other)->base_url(), server->base_url());
    EXPECT_EQ(token.size(), 64u);
    // A request with this server's token is refused by the other.
    auto const reply = exchange((*other)->port(), get("/" + token + "/" + path_of("data/media/clip.webm")));
    EXPECT_EQ(reply.status, 404);
}

// A live source standing in for the phone cameras' feeds: the test pushes parts to the
// reader the server opened and sees when the server lets the reading go.
struct FakeLiveSource {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, LiveSink> sinks;
    std::map<std::string, std::weak_ptr<int>> readings;
    std::vector<std::string> streams{"phone-camera-cam1"};
    int keyframe_requests = 0;

    LiveStreams streams_for_server() {
        return [this](std::string const& name, LiveSink sink) -> LiveReading {
            std::lock_guard lock(mutex);
            if (std::find(streams.begin(), streams.end(), name) == streams.end()) return {};
            auto reading = std::make_shared<int>(0);
            sinks[name] = std::move(sink);
            readings[name] = reading;
            changed.notify_all();
            return {reading, [this] {
                        std::lock_guard again(mutex);
                        ++keyframe_requests;
                    }};
        };
    }
    LiveSink wait_for_reader(std::string const& name) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return sinks.contains(name); });
        return sinks.contains(name) ? sinks[name] : LiveSink{};
    }
    bool reading_ended(std::string const& name) {
        std::lock_guard lock(mutex);
        return readings[name].expired();
    }
    static LivePart part(std::string const& text, bool keyframe) {
        return {std::make_shared<std::vector<std::uint8_t> const>(text.begin(), text.end()), keyframe};
    }
};

TEST_F(ServerFixture, a_live_stream_is_sent_part_by_part_until_it_ends) {
    FakeLiveSource source;
    server->set_live_streams(source.streams_for_server());
    auto socket = connect_to(server->port());
    send_all(socket, get("/" + token + "/~phone-camera/" + encoded("phone-camera-cam1")));
    auto sink = source.wait_for_reader("phone-camera-cam1");
    ASSERT_TRUE(sink) << "the server never opened the stream";
    sink(FakeLiveSource::part("KEY1", true));
    sink(FakeLiveSource::part("d2", false));
    sink(LivePart{});
    auto const received = read_to_end(socket);
    EXPECT_TRUE(received.closed) << "the answer did not end with the stream";
    auto const end = received.bytes.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    auto const head = received.bytes.substr(0, end + 2);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(head.find("Content-Length"), std::string::npos) << "a live answer has no length";
    EXPECT_NE(head.find("Access-Control-Allow-Origin: app://localhost\r\n"), std::string::npos);
    EXPECT_EQ(received.bytes.substr(end + 4), "KEY1d2");
}

TEST_F(ServerFixture, live_addresses_need_the_token_and_a_stream_that_is_there) {
    FakeLiveSource source;
    struct Case {
        char const* name;
        std::string request;
    };
    std::string const wrong = std::string(token.size() - 1, '0') + (token.back() == '1' ? "2" : "1");
    Case const cases[] = {
        {"no such camera", get("/" + token + "/~phone-camera/phone-camera-gone")},
        {"wrong token", get("/" + wrong + "/~phone-camera/phone-camera-cam1")},
        {"empty name", get("/" + token + "/~phone-camera/")},
        {"HEAD", get("/" + token + "/~phone-camera/phone-camera-cam1", "", "HEAD")},
    };
    // Before a source is set, nothing is live.
    EXPECT_EQ(exchange(server->port(), get("/" + token + "/~phone-camera/phone-camera-cam1")).status, 404);
    server->set_live_streams(source.streams_for_server());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exchange(server->port(), c.request).status, 404);
    }
    std::lock_guard lock(source.mutex);
    EXPECT_TRUE(source.sinks.empty()) << "a refused request opened the stream";
}

TEST_F(ServerFixture, a_reader_that_goes_ends_its_reading) {
    FakeLiveSource source;
    server->set_live_streams(source.streams_for_server());
    {
        auto socket = connect_to(server->port());
        send_all(socket, get("/" + token + "/~phone-camera/phone-camera-cam1"));
        ASSERT_TRUE(source.wait_for_reader("phone-camera-cam1"));
        EXPECT_FALSE(source.reading_ended("phone-camera-cam1"));
    }
    // No part is on its way: the server sees the reader go from its side of the socket.
    EXPECT_TRUE(eventually([&] { return source.reading_ended("phone-camera-cam1"); }))
        << "the stream was still read for a reader that had gone";
}

TEST_F(ServerFixture, a_reader_that_falls_behind_skips_to_a_key_frame_it_asks_for) {
    server.reset();
    start({.stall_time_limit = 10s, .max_connections = 4, .max_live_backlog = 4});
    FakeLiveSource source;
    server->set_live_streams(source.streams_for_server());
    auto socket = connect_to(server->port());
    send_all(socket, get("/" + token + "/~phone-camera/phone-camera-cam1"));
    auto sink = source.wait_for_reader("phone-camera-cam1");
    ASSERT_TRUE(sink);
    // The reader reads nothing while far more than the socket's buffers can hold is sent.
    std::string const delta(64 * 1024, 'd');
    int const parts = 512;
    for (int index = 0; index < parts; ++index) sink(FakeLiveSource::part(delta, index == 0));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(source.mutex);
        return source.keyframe_requests > 0;
    })) << "the server never asked for a key frame";
    sink(FakeLiveSource::part("KEY", true));
    sink(LivePart{});
    auto const received = read_to_end(socket);
    EXPECT_TRUE(received.closed);
    auto const end = received.bytes.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << "no head";
    auto const body = std::string_view(received.bytes).substr(end + 4);
    // How many parts went before the queue was dropped depends on when the head's write
    // finished, which a busy machine delays (none at all when every part came before it):
    // whatever went is whole parts, and the stream resumes at the key frame.
    ASSERT_TRUE(body.ends_with("KEY"))
        << "the reader did not resume at the key frame: " << body.size() << " bytes of body";
    auto const before_key = body.substr(0, body.size() - 3);
    EXPECT_EQ(before_key.size() % delta.size(), 0u) << "a part was cut: " << before_key.size() << " bytes";
    EXPECT_EQ(before_key.find_first_not_of('d'), std::string_view::npos);
    EXPECT_LT(before_key.size(), parts * delta.size()) << "nothing was dropped";
}

TEST_F(ServerFixture, stop_closes_open_connections_and_the_listener) {
    auto idle = connect_to(server->port());
    ASSERT_TRUE(idle);
    auto const port = server->port();
    server->stop();
    EXPECT_TRUE(read_to_end(idle).closed);
    EXPECT_FALSE(connect_to(port));
}

TEST(MediaServer, says_why_it_cannot_start) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "the sanitizers check memory through descriptors of their own, which this test leaves none of";
#endif
    AssetScope scope;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // A new descriptor takes the lowest free number; a limit of that number leaves none.
    int const lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto started = MediaServer::start(scope);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message,
              "The media server could not start: it cannot listen on 127.0.0.1: Too many open files.");
}

struct ImpatientServer : ServerFixture {
    void SetUp() override { start({.head_time_limit = 2s, .stall_time_limit = 200ms, .max_connections = 4}); }
};

TEST_F(ImpatientServer, a_client_that_stops_reading_is_cut_off) {
    // Far more than the socket buffers of both ends hold, so the server's writes stall.
    std::string const big(16 * 1024 * 1024, 'v');
    TempTree::write(tree.root / "data" / "media" / "big.webm", big);
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int const small = 4096;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    timeval limit{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    send_all(socket, get("/" + token + "/" + path_of("data/media/big.webm")));
    // Not reading: the server gives up on this client, whose reading would otherwise unstall it.
    ASSERT_TRUE(eventually([&] { return server_end_closed(socket, server->port()); }))
        << "the server kept the connection of a client that stopped reading";
    auto const received = read_to_end(socket);
    EXPECT_TRUE(received.closed) << "the connection stayed open";
    EXPECT_LT(received.bytes.size(), big.size());
}

struct CappedServer : ServerFixture {
    // Long limits: an idle connection stays open for the whole test unless closed, and a
    // stalled request holds its place until its client goes, however slow the machine.
    void SetUp() override {
        start({.head_time_limit = 20s, .stall_time_limit = 60s, .max_connections = 2, .max_waiting = 3});
    }

    // A request for a file larger than both socket buffers, by a client that does not read:
    // it holds a serving place until the stall limit or until the client goes.
    FileDescriptor stalled_request() {
        FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        int const small = 4096;
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return {};
        send_all(socket, get("/" + token + "/" + path_of("data/media/big.webm")));
        return socket;
    }

    // The status of a small ranged request, tried again while the server frees places.
    int ranged_status() {
        std::string const clip = "/" + token + "/" + path_of("data/media/clip.webm");
        int status = 0;
        eventually([&] {
            return (status = exchange(server->port(), get(clip, "Range: bytes=0-9\r\n")).status) == 206;
        });
        return status;
    }
};

// Any local process can open sockets without knowing the token; idle ones once held every
// place and kept the windows' video out for the whole head limit.
TEST_F(CappedServer, idle_sockets_without_the_token_never_keep_a_request_out) {
    std::vector<FileDescriptor> idle;
    for (int index = 0; index < 6; ++index) {
        idle.push_back(connect_to(server->port()));
        ASSERT_TRUE(idle.back());
    }
    std::string const clip = "/" + token + "/" + path_of("data/media/clip.webm");
    auto const reply = exchange(server->port(), get(clip, "Range: bytes=0-9\r\n"));
    EXPECT_EQ(reply.status, 206);
    EXPECT_EQ(reply.body, tree.clip.substr(0, 10));
    // The sockets that waited longest were closed to make room, without an answer.
    auto const oldest = read_to_end(idle.front());
    EXPECT_TRUE(oldest.closed) << "the oldest idle socket was kept open";
    EXPECT_EQ(oldest.bytes, "");
}

TEST_F(CappedServer, requests_over_the_serving_cap_are_closed_and_a_freed_place_is_used_again) {
    TempTree::write(tree.root / "data" / "media" / "big.webm", std::string(16 * 1024 * 1024, 'v'));
    auto first = stalled_request();
    auto second = stalled_request();
    ASSERT_TRUE(first && second);
    // Both hold a place once the server has read their heads: a third request is closed.
    std::string const clip = "/" + token + "/" + path_of("data/media/clip.webm");
    Reply over;
    eventually(
        [&] { return (over = exchange(server->port(), get(clip, "Range: bytes=0-9\r\n"))).status == 0; });
    EXPECT_EQ(over.status, 0) << "a third file was sent while two places were taken";

    first.reset();
    second.reset();
    // The server notices the closed connections when its writes fail.
    EXPECT_EQ(ranged_status(), 206);
}

}  // namespace
}  // namespace qv::shell
