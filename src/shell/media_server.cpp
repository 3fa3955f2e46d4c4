// The loopback media server's sockets: an acceptor and one connection object per client, each
// on its own strand, kept alive by the operations it has pending.
#include "shell/media_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/file_descriptor.hpp"
#include "shell/media_request.hpp"

namespace qv::shell {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// One read from the file and one write to the socket.
constexpr std::size_t CHUNK_BYTES = 128 * 1024;
// A failed accept (no descriptors left) is tried again after this pause, not at once.
constexpr std::chrono::milliseconds ACCEPT_RETRY{100};
constexpr std::size_t SERVER_THREADS = 2;

Error cannot_start(std::string const& reason) {
    return Error::io("The media server could not start: " + reason + ".");
}

// A socket listening on 127.0.0.1 at a port the system picks.
Result<FileDescriptor> listen_on_loopback() {
    FileDescriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), SOMAXCONN) != 0) {
        return cannot_start("it cannot listen on 127.0.0.1: " + std::string(std::strerror(errno)));
    }
    return socket;
}

}  // namespace

class MediaConnection;

// What every connection shares with the server; outlives the server's io_context.
struct MediaShared {
    MediaShared(AssetScope const& scope, std::string token, MediaServerOptions const& options)
        : scope(scope), token(std::move(token)), options(options) {}

    AssetScope const& scope;
    std::string token;
    MediaServerOptions options;
    // Connections sending a file or a live stream.
    std::atomic<std::size_t> serving{0};

    void set_live_streams(LiveStreams streams) {
        std::lock_guard lock(live_mutex);
        live = std::move(streams);
    }
    LiveStreams live_streams() {
        std::lock_guard lock(live_mutex);
        return live;
    }

    // Adds a new connection to the waiting ones; answers the one that waited longest when
    // that makes one too many (the caller closes it on its strand).
    std::weak_ptr<MediaConnection> add_waiting(std::uint64_t& id, std::weak_ptr<MediaConnection> connection) {
        std::lock_guard lock(waiting_mutex);
        id = next_id++;
        waiting.emplace(id, std::move(connection));
        if (waiting.size() <= options.max_waiting) return {};
        auto oldest = waiting.begin();
        auto evicted = std::move(oldest->second);
        waiting.erase(oldest);
        return evicted;
    }
    void stop_waiting(std::uint64_t id) {
        std::lock_guard lock(waiting_mutex);
        waiting.erase(id);
    }

private:
    std::mutex live_mutex;
    LiveStreams live;
    std::mutex waiting_mutex;
    std::map<std::uint64_t, std::weak_ptr<MediaConnection>> waiting;  // by arrival
    std::uint64_t next_id = 0;
};

class MediaConnection : public std::enable_shared_from_this<MediaConnection> {
public:
    MediaConnection(tcp::socket socket, std::shared_ptr<MediaShared> shared)
        : m_socket(std::move(socket)), m_timer(m_socket.get_executor()), m_shared(std::move(shared)) {}
    ~MediaConnection() {
        m_shared->stop_waiting(m_id);
        if (m_serving) m_shared->serving.fetch_sub(1);
    }

    // Counts the connection among the waiting ones and starts reading its head.
    void start() {
        auto evicted = m_shared->add_waiting(m_id, weak_from_this());
        if (auto oldest = evicted.lock()) {
            asio::post(oldest->m_socket.get_executor(), [oldest] {
                // Its head may have come in meanwhile; then it is no longer waiting.
                if (!oldest->m_head_in) oldest->close();
            });
        }
        arm(m_shared->options.head_time_limit);
        read_head();
    }

private:
    // Closes the connection when `limit` passes before the next arm.
    void arm(std::chrono::milliseconds limit) {
        m_timer.expires_after(limit);
        m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            // A wait that ended as the connection re-armed is not a timeout.
            if (error || self->m_timer.expiry() > Clock::now()) return;
            self->close();
        });
    }

    void read_head() {
        m_socket.async_read_some(
            asio::buffer(m_input),
            [self = shared_from_this()](boost::system::error_code error, std::size_t count) {
                self->on_read(error, count);
            });
    }

    void on_read(boost::system::error_code error, std::size_t count) {
        if (error) return close();
        m_head.append(m_input.data(), count);
        auto end = m_head.find("\r\n\r\n");
        std::size_t ending = 4;
        if (end == std::string::npos) {
            end = m_head.find("\n\n");
            ending = 2;
        }
        if (end != std::string::npos && end + ending <= MAX_MEDIA_HEAD_BYTES) {
            m_answer = plan_media_answer(read_media_request(std::string_view(m_head).substr(0, end + ending)),
                                         m_shared->token, m_shared->scope);
            return head_in();
        }
        if (m_head.size() > MAX_MEDIA_HEAD_BYTES) {
            m_answer = head_too_large_answer();
            return head_in();
        }
        read_head();
    }

    // The connection stops waiting. A file to send (only a request with the token gets one)
    // takes a serving place; short answers are sent at once and need none.
    void head_in() {
        m_head_in = true;
        m_shared->stop_waiting(m_id);
        if (m_answer.live_name) return live_in();
        if (m_answer.length > 0) {
            if (m_shared->serving.fetch_add(1) >= m_shared->options.max_connections) {
                m_shared->serving.fetch_sub(1);
                return close();
            }
            m_serving = true;
        }
        send_head();
    }

    void send_head() {
        m_head.clear();
        arm(m_shared->options.stall_time_limit);
        asio::async_write(m_socket, asio::buffer(m_answer.head),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                              if (error) return self->close();
                              self->send_body();
                          });
    }

    // A live stream takes a serving place like a file, and is opened before its head goes:
    // a stream that is not there now answers 404.
    void live_in() {
        if (m_shared->serving.fetch_add(1) >= m_shared->options.max_connections) {
            m_shared->serving.fetch_sub(1);
            return close();
        }
        m_serving = true;
        auto const streams = m_shared->live_streams();
        std::weak_ptr<MediaConnection> weak = weak_from_this();
        auto executor = m_socket.get_executor();
        if (streams) {
            m_live = streams(*m_answer.live_name, [weak, executor](LivePart part) {
                asio::post(executor, [weak, part = std::move(part)]() mutable {
                    if (auto self = weak.lock()) self->on_live_part(std::move(part));
                });
            });
        }
        if (!m_live.handle) {
            m_answer = not_found_answer();
            return send_head();
        }
        m_head.clear();
        arm(m_shared->options.stall_time_limit);
        asio::async_write(m_socket, asio::buffer(m_answer.head),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                              if (error) return self->close();
                              self->m_live_head_sent = true;
                              self->watch_reader();
                              self->send_live();
                          });
    }

    // A reader sends nothing more after its head: the read ends when it goes, which ends the
    // stream at once rather than at the next part. The pending read also keeps the connection
    // while no part is on its way.
    void watch_reader() {
        m_socket.async_read_some(asio::buffer(m_input),
                                 [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                                     if (error) return self->close();
                                     self->watch_reader();
                                 });
    }

    void on_live_part(LivePart part) {
        if (!m_live.handle) return;
        if (!part.bytes) {
            m_live_ended = true;
        } else {
            if (m_backlog.size() >= m_shared->options.max_live_backlog) {
                m_backlog.clear();
                m_live_skipping = true;
                if (m_live.want_keyframe) m_live.want_keyframe();
            }
            if (m_live_skipping && !part.keyframe) return;
            m_live_skipping = false;
            m_backlog.push_back(std::move(part.bytes));
        }
        if (m_live_head_sent && !m_live_writing) send_live();
    }

    // Sends the queued parts one write at a time; idle, the connection waits without a
    // time limit (a camera may pause), and a reader that went is seen at the next write.
    void send_live() {
        if (m_backlog.empty()) {
            m_live_writing = false;
            m_timer.cancel();
            if (m_live_ended) finish();
            return;
        }
        m_live_writing = true;
        arm(m_shared->options.stall_time_limit);
        // Out of the queue while it is written: a reader that falls behind has its queue
        // dropped, never the part on its way.
        m_sending = std::move(m_backlog.front());
        m_backlog.pop_front();
        asio::async_write(m_socket, asio::buffer(m_sending->data(), m_sending->size()),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                              self->m_sending.reset();
                              if (error) return self->close();
                              self->send_live();
                          });
    }

    // Streams the file part by part; the next part is read only once the last one is sent.
    void send_body() {
        if (m_answer.length == 0) return finish();
        if (m_chunk.empty()) m_chunk.resize(CHUNK_BYTES);
        auto const wanted = static_cast<std::size_t>(std::min<std::uint64_t>(m_answer.length, CHUNK_BYTES));
        ssize_t got = 0;
        do {
            got = ::pread(m_answer.file.get(), m_chunk.data(), wanted, static_cast<off_t>(m_answer.first));
        } while (got < 0 && errno == EINTR);
        // A file cut short since it was opened ends the answer early; the client sees a short body.
        if (got <= 0) return close();
        arm(m_shared->options.stall_time_limit);
        asio::async_write(m_socket, asio::buffer(m_chunk.data(), static_cast<std::size_t>(got)),
                          [self = shared_from_this()](boost::system::error_code error, std::size_t sent) {
                              if (error) return self->close();
                              self->m_answer.first += sent;
                              self->m_answer.length -= sent;
                              self->send_body();
                          });
    }

    void finish() {
        boost::system::error_code ignored;
        m_socket.shutdown(tcp::socket::shutdown_send, ignored);
        close();
    }

    void close() {
        boost::system::error_code ignored;
        m_timer.cancel();
        m_socket.close(ignored);
        m_answer.file.reset();
        // Ends the reading: the stream sends this connection nothing more.
        m_live = {};
        m_backlog.clear();
    }

    tcp::socket m_socket;
    asio::steady_timer m_timer;
    std::shared_ptr<MediaShared> m_shared;
    std::array<char, 4096> m_input{};
    std::string m_head;
    MediaAnswer m_answer;
    std::vector<char> m_chunk;
    std::uint64_t m_id = 0;
    bool m_head_in = false;
    bool m_serving = false;
    // A live stream's reading, its queue and where the sending stands.
    LiveReading m_live;
    std::deque<std::shared_ptr<std::vector<std::uint8_t> const>> m_backlog;
    std::shared_ptr<std::vector<std::uint8_t> const> m_sending;
    bool m_live_head_sent = false;
    bool m_live_writing = false;
    bool m_live_ended = false;
    bool m_live_skipping = false;
};

struct MediaServer::Impl {
    std::shared_ptr<MediaShared> shared;
    std::optional<asio::io_context> io;
    std::optional<tcp::acceptor> acceptor;
    std::optional<asio::steady_timer> retry;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool stopped = false;

    void accept() {
        acceptor->async_accept(asio::make_strand(*io),
                               [this](boost::system::error_code error, tcp::socket socket) {
                                   if (error == asio::error::operation_aborted) return;
                                   if (error) {
                                       retry->expires_after(ACCEPT_RETRY);
                                       retry->async_wait([this](boost::system::error_code waited) {
                                           if (!waited) accept();
                                       });
                                       return;
                                   }
                                   std::make_shared<MediaConnection>(std::move(socket), shared)->start();
                                   accept();
                               });
    }
};

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

MediaServer::~MediaServer() { stop(); }

Result<std::unique_ptr<MediaServer>> MediaServer::start(AssetScope const& scope,
                                                        MediaServerOptions const& options) {
    auto impl = std::make_unique<Impl>();
    impl->shared = std::make_shared<MediaShared>(scope, new_media_token(), options);
    // The socket is made first, so a system short of descriptors refuses here, before the
    // event loop is built.
    auto listening = listen_on_loopback();
    if (!listening) return listening.error();
    try {
        impl->io.emplace();
        impl->acceptor.emplace(*impl->io);
        impl->retry.emplace(*impl->io);
        boost::system::error_code error;
        impl->acceptor->assign(tcp::v4(), listening->get(), error);
        if (error) return cannot_start("it cannot listen on 127.0.0.1: " + error.message());
        listening->release();  // the acceptor owns it now
        impl->port = impl->acceptor->local_endpoint(error).port();
        if (error) return cannot_start("it cannot listen on 127.0.0.1: " + error.message());
        // Owned before any thread starts: should one fail to start, the server stops the others.
        auto server = std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
        server->m_impl->accept();
        for (std::size_t index = 0; index < SERVER_THREADS; ++index) {
            server->m_impl->threads.emplace_back([io = &*server->m_impl->io] { io->run(); });
        }
        return server;
    } catch (std::exception const& failure) {
        return cannot_start(failure.what());
    }
}

std::uint16_t MediaServer::port() const { return m_impl->port; }

std::string MediaServer::origin() const { return "http://127.0.0.1:" + std::to_string(m_impl->port); }

std::string MediaServer::base_url() const { return origin() + "/" + m_impl->shared->token + "/"; }

void MediaServer::set_live_streams(LiveStreams streams) {
    m_impl->shared->set_live_streams(std::move(streams));
}

void MediaServer::stop() {
    if (m_impl->stopped) return;
    m_impl->stopped = true;
    m_impl->io->stop();
    for (auto& thread : m_impl->threads) thread.join();
    m_impl->threads.clear();
    m_impl->retry.reset();
    m_impl->acceptor.reset();
    // Destroying the context drops every pending operation, and with them the connections,
    // whose sockets and files close as they go.
    m_impl->io.reset();
}

}  // namespace qv::shell
