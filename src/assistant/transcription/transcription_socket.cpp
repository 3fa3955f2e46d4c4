// The WebSocket client of the transcription connection, on Boost.Beast with OpenSSL.
// The only file that includes Beast: it costs most of a minute to compile, so nothing
// else does. An attempt and an open socket each live on one strand of the io_context
// and keep themselves alive by binding shared_from_this() into each handler.
//
// <utility> comes first: Boost 1.74's coroutine header uses std::exchange without
// including it, which g++ 12 refuses.
#include "assistant/transcription/transcription_socket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <optional>
#include <utility>

#include "assistant/transcription/transcription_errors.hpp"
#include "assistant/transcription/transcription_provider.hpp"
#include "assistant/transcription/transcription_socket_address.hpp"
#include "store/ai_gateway.hpp"

namespace qv::assistant {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;
using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// ---------------------------------------------------------------------------
// The open socket.

struct Outgoing {
    // A Close carries no bytes. It passes through the same queue as the audio, so what was queued
    // before it leaves first.
    enum class Kind { Binary, Text, Close } kind;
    std::string bytes;
};

// Hides the stream type, so that SocketHandle holds a plain or a TLS connection alike. The calls
// post to the strand and return at once, so a failure shows in a read's answer and not in send().
class SocketCoreBase {
public:
    virtual ~SocketCoreBase() = default;
    virtual void send(Outgoing message) = 0;
    virtual void read_text(std::function<void(Result<std::string>)> done) = 0;
    virtual void abandon() = 0;
};

// State changes run on m_strand, so the fields need no mutex. A writer sends the front of m_queue
// and goes on until the queue is empty, while a read started by read_text runs beside it. Beast
// allows one write and one read at a time: m_writing keeps the first rule, the caller's one read
// at a time the second. A failure on either side goes through fail(), which ends both.
template <class Stream>
class SocketCore final : public SocketCoreBase, public std::enable_shared_from_this<SocketCore<Stream>> {
public:
    SocketCore(Strand strand, std::shared_ptr<Stream> stream, std::shared_ptr<ssl::context> tls)
        : m_strand(std::move(strand)), m_tls(std::move(tls)), m_stream(std::move(stream)) {}

    void send(Outgoing message) override {
        asio::post(m_strand, [self = this->shared_from_this(), message = std::move(message)]() mutable {
            self->enqueue(std::move(message));
        });
    }

    void read_text(std::function<void(Result<std::string>)> done) override {
        asio::post(m_strand, [self = this->shared_from_this(), done = std::move(done)]() mutable {
            // After a failure the stored sentence is the answer, and the closed stream is not
            // touched.
            if (self->m_failure) {
                done(Error::io(*self->m_failure));
                return;
            }
            // Stored before the read starts, because on_read and fail() both look for the caller
            // here. Whichever comes first takes it out and the other finds null.
            self->m_read_done = std::move(done);
            self->do_read();
        });
    }

    void abandon() override {
        asio::post(m_strand, [self = this->shared_from_this()] {
            // Cleared first so that fail() has nobody to answer: a read still pending when the
            // handle goes is dropped without a call.
            self->m_read_done = nullptr;
            self->fail("the connection was closed by this computer");
        });
    }

private:
    void enqueue(Outgoing message) {
        // Dropped without an answer: a failure is reported through read_text, and WebSocket allows
        // no data after a close frame.
        if (m_failure || m_close_queued) return;
        // The message being written still counts, as it is popped when its write ends. With 200 in
        // the queue the next one, even a Close, ends the connection instead of leaving a gap in
        // the audio.
        if (m_queue.size() >= MAX_QUEUED_MESSAGES) {
            fail("the connection could not keep up with the audio");
            return;
        }
        if (message.kind == Outgoing::Kind::Close) m_close_queued = true;
        m_queue.push_back(std::move(message));
        // A write under way goes on to this message when it ends; starting another here would put
        // two writes on the stream at once.
        if (!m_writing) write_next();
    }

    void write_next() {
        if (m_queue.empty() || m_failure) return;
        m_writing = true;
        // A reference into the deque stays valid while enqueue adds at the back, and the message
        // is popped after its write has ended. The bytes given to async_write therefore stay in
        // place.
        Outgoing& next = m_queue.front();
        auto self = this->shared_from_this();
        if (next.kind == Outgoing::Kind::Close) {
            // m_close_queued let nothing in behind the Close, so it is the last message and the
            // queue can be emptied. A close without error reports nothing here; the pending read
            // ends through on_read.
            m_stream->async_close(websocket::close_code::normal, [self](beast::error_code error) {
                self->m_writing = false;
                self->m_queue.clear();
                if (error) self->fail(error.message());
            });
            return;
        }
        // The setting stays on the stream from one message to the next, so it is made before each
        // write.
        m_stream->binary(next.kind == Outgoing::Kind::Binary);
        m_stream->async_write(asio::buffer(next.bytes), [self](beast::error_code error, std::size_t) {
            self->m_writing = false;
            if (error) {
                self->m_queue.clear();
                self->fail(error.message());
                return;
            }
            // The front is still the message just sent, since enqueue adds at the back and fail()
            // spares the first entry during a write. If the connection failed meanwhile,
            // write_next stops at m_failure.
            self->m_queue.pop_front();
            self->write_next();
        });
    }

    void do_read() {
        // The handler names no executor of its own, so it runs on the stream's, which is the
        // strand.
        m_stream->async_read(m_buffer, [self = this->shared_from_this()](
                                           beast::error_code error, std::size_t) { self->on_read(error); });
    }

    void on_read(beast::error_code error) {
        if (error) {
            if (error == websocket::error::closed) {
                auto const& reason = m_stream->reason();
                // Code 1000 without a reason gives "the service closed the connection (code
                // 1000)"; with the reason "done" it ends in "(code 1000: done)". fail() then puts
                // the connection_lost words in front.
                std::string text = "the service closed the connection (code " + std::to_string(reason.code);
                if (!reason.reason.empty()) text += ": " + std::string(reason.reason.c_str());
                fail(text + ")");
            } else {
                fail(error.message());
            }
            return;
        }
        bool const text = m_stream->got_text();
        std::string message = beast::buffers_to_string(m_buffer.data());
        // async_read appends to the buffer, so without this the next message would come out with
        // this one in front of it. The bytes have been copied into the string by now.
        m_buffer.consume(m_buffer.size());
        // The caller's callback stays in m_read_done, so skipping a binary message means reading
        // again for the same request.
        if (!text) {
            do_read();
            return;
        }
        // Null when fail() or abandon() took the callback while this completion was already
        // waiting on the strand; the message is then dropped.
        if (auto done = std::exchange(m_read_done, nullptr)) done(std::move(message));
    }

    // The first failure ends the connection; later reads answer its sentence.
    void fail(std::string const& reason) {
        if (!m_failure) {
            m_failure = transcription_errors::connection_lost(reason);
            // A message under way stays until its write ends: the write reads from it.
            if (m_writing && !m_queue.empty()) {
                m_queue.erase(std::next(m_queue.begin()), m_queue.end());
            } else {
                m_queue.clear();
            }
            beast::error_code ignored;
            // Closing makes the outstanding read and write complete with an error, and their
            // handlers find m_failure set and leave its sentence alone. No close frame is sent on
            // this path. Errors are ignored because the socket may already be dead.
            beast::get_lowest_layer(*m_stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(*m_stream).socket().close(ignored);
        }
        if (auto done = std::exchange(m_read_done, nullptr)) done(Error::io(*m_failure));
    }

    Strand m_strand;
    std::shared_ptr<ssl::context> m_tls;  // outlives the stream that uses it
    std::shared_ptr<Stream> m_stream;
    beast::flat_buffer m_buffer;
    std::deque<Outgoing> m_queue;
    bool m_writing = false;
    // Set when the Close enters the queue, not when it leaves, so audio given after close() is
    // dropped even while older audio is still going out.
    bool m_close_queued = false;
    // Empty while the connection works; once set it is neither cleared nor replaced, so the first
    // cause is the one reported.
    std::optional<std::string> m_failure;
    std::function<void(Result<std::string>)> m_read_done;
};

// What the session holds: dropping it closes the connection at once, while pending
// handlers keep the core alive until they have run.
class SocketHandle final : public TranscriptionSocket {
public:
    explicit SocketHandle(std::shared_ptr<SocketCoreBase> core) : m_core(std::move(core)) {}
    ~SocketHandle() override { m_core->abandon(); }

    void send_audio(std::span<std::uint8_t const> bytes) override {
        // Copied because the span belongs to the caller, while the write happens later on the
        // strand.
        m_core->send(
            {Outgoing::Kind::Binary, std::string(reinterpret_cast<char const*>(bytes.data()), bytes.size())});
    }
    void send_text(std::string text) override { m_core->send({Outgoing::Kind::Text, std::move(text)}); }
    void read_text(std::function<void(Result<std::string>)> done) override {
        m_core->read_text(std::move(done));
    }
    void close() override { m_core->send({Outgoing::Kind::Close, {}}); }

private:
    std::shared_ptr<SocketCoreBase> m_core;
};

// ---------------------------------------------------------------------------
// One connection attempt.

template <class Stream>
class Attempt final : public std::enable_shared_from_this<Attempt<Stream>> {
public:
    // Chooses branches at compile time: a plain stream has no TLS layer, so the TLS steps would
    // not compile for it.
    static constexpr bool SECURE = std::is_same_v<Stream, SecureStream>;

    Attempt(asio::io_context& io, SocketAddress address, std::string authorization,
            std::chrono::seconds timeout, std::function<void(ConnectOutcome)> done)
        : m_strand(asio::make_strand(io)),
          m_resolver(m_strand),
          m_timer(m_strand),
          m_address(std::move(address)),
          m_authorization(std::move(authorization)),
          m_timeout(timeout),
          m_done(std::move(done)) {}

    // Call once, on an object owned by a shared_ptr, or shared_from_this() throws. Resolve,
    // connect, TLS when secure and the WebSocket upgrade follow one another on the strand, each
    // started by the handler of the one before, with the timer and the stop signal beside them.
    // The first to reach finish() decides the outcome.
    void start(StopWatch const& stop, std::shared_ptr<ssl::context> tls) {
        m_tls = std::move(tls);
        if constexpr (SECURE) {
            m_stream = std::make_shared<Stream>(m_strand, *m_tls);
        } else {
            m_stream = std::make_shared<Stream>(m_strand);
        }
        // Weak, so that the handler kept in the stop state does not hold the attempt alive; once
        // the attempt is gone, a stop does nothing.
        std::weak_ptr<Attempt> weak = this->shared_from_this();
        asio::post(m_strand, [self = this->shared_from_this(), stop, weak] {
            // The stop signal's change may come from any thread: it is brought onto
            // the strand, where it races the steps below.
            self->m_stop = stop.on_change([weak] {
                if (auto attempt = weak.lock()) {
                    // Posted even when on_change calls the handler at once for an earlier stop:
                    // the subscription is then stored in m_stop before finish() resets it.
                    asio::post(attempt->m_strand, [attempt] { attempt->finish(Stopped{}); });
                }
            });
            if (self->m_finished) return;
            // Started before the name lookup, so one limit covers all the steps: of 15 seconds, 4
            // spent on the lookup leave 11 for the rest.
            self->m_timer.expires_after(self->m_timeout);
            self->m_timer.async_wait([self](beast::error_code error) {
                // When finish() cancels the timer the wait ends with an error, which is not a
                // time-out.
                if (!error) self->finish(Failed{transcription_errors::timed_out(self->m_timeout)});
            });
            self->m_resolver.async_resolve(
                self->m_address.host, self->m_address.port,
                [self](beast::error_code error, tcp::resolver::results_type results) {
                    self->on_resolve(error, std::move(results));
                });
        });
    }

private:
    void on_resolve(beast::error_code error, tcp::resolver::results_type results) {
        // A completion already queued when the attempt ended still arrives. Without this test it
        // would start a new connection after the outcome was given; the later steps begin with the
        // same test.
        if (m_finished) return;
        if (error) return fail(error);
        // Tries the resolved addresses in turn until one accepts, all within the attempt's single
        // time limit.
        beast::get_lowest_layer(*m_stream).async_connect(
            results, [self = this->shared_from_this()](beast::error_code error, tcp::endpoint const&) {
                self->on_connect(error);
            });
    }

    void on_connect(beast::error_code error) {
        if (m_finished) return;
        if (error) return fail(error);
        // Each audio message leaves at once: without this, Nagle's rule holds a message
        // back until the previous one is acknowledged, up to a delayed ACK's 40 ms.
        beast::error_code ignored;
        // A refused option costs delay but not correctness, so its error does not end the attempt.
        beast::get_lowest_layer(*m_stream).socket().set_option(tcp::no_delay(true), ignored);
        if constexpr (SECURE) {
            auto& tls = m_stream->next_layer();
            // An address is not a server name: no SNI for it (RFC 6066).
            beast::error_code not_address;
            // The error is the answer here: "localhost" does not parse as an address, sets it and
            // gets SNI, while a dotted IPv4 address leaves it clear and goes without.
            asio::ip::make_address(m_address.host, not_address);
            if (not_address && !SSL_set_tlsext_host_name(tls.native_handle(), m_address.host.c_str())) {
                return fail(
                    beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
            }
            // Both checks must be in place before the handshake. verify_peer tests the certificate
            // chain against the trusted roots; the callback tests that the certificate names this
            // host, which a valid chain alone does not show.
            tls.set_verify_mode(ssl::verify_peer);
            tls.set_verify_callback(ssl::host_name_verification(m_address.host));
            tls.async_handshake(
                ssl::stream_base::client,
                [self = this->shared_from_this()](beast::error_code error) { self->on_tls(error); });
        } else {
            upgrade();
        }
    }

    void on_tls(beast::error_code error) {
        if (m_finished) return;
        if (error) return fail(error);
        upgrade();
    }

    void upgrade() {
        // The attempt's own timer bounds the whole exchange; the stream's timers stay off.
        beast::get_lowest_layer(*m_stream).expires_never();
        websocket::stream_base::timeout limits =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        // With Beast's own limit on, a slow upgrade could end with Beast's error text instead of
        // the timed_out sentence.
        limits.handshake_timeout = websocket::stream_base::none();
        limits.keep_alive_pings = false;
        m_stream->set_option(limits);
        // The limit is 262144 bytes. A longer message ends the read with an error, which on_read
        // reports as a lost connection.
        m_stream->read_message_max(MAX_PROVIDER_MESSAGE_BYTES);
        // The decorator holds its own copy of the header value, because it stays with the stream,
        // which outlives the attempt once connected.
        m_stream->set_option(websocket::stream_base::decorator(
            [authorization = m_authorization](websocket::request_type& request) {
                request.erase(http::field::user_agent);
                request.set(http::field::authorization, authorization);
            }));
        // A reply other than the switch to WebSocket completes with an error, so a request the
        // gateway refuses ends as Failed through on_upgrade.
        m_stream->async_handshake(
            m_address.host_header, m_address.target,
            [self = this->shared_from_this()](beast::error_code error) { self->on_upgrade(error); });
    }

    void on_upgrade(beast::error_code error) {
        if (m_finished) return;
        if (error) return fail(error);
        // The core takes over the same stream, strand and TLS context, so the open socket goes on
        // after the attempt is destroyed.
        auto core = std::make_shared<SocketCore<Stream>>(m_strand, m_stream, m_tls);
        finish(Connected{std::make_unique<SocketHandle>(std::move(core))});
    }

    void fail(beast::error_code error) {
        finish(Failed{transcription_errors::not_connected(error.message())});
    }

    // The single exit for the steps, the timer and the stop signal. All of them call it on the
    // strand, so a plain flag settles the race: if the upgrade and the time-out are both ready,
    // the one the strand runs first wins and the other returns here.
    void finish(ConnectOutcome outcome) {
        if (m_finished) return;
        m_finished = true;
        m_timer.cancel();
        m_resolver.cancel();
        m_stop.reset();
        // A Connected outcome has already given this stream to the core, and closing it would kill
        // the new connection. In the other cases closing ends the step under way, whose handler
        // then returns at m_finished.
        if (!std::holds_alternative<Connected>(outcome)) {
            beast::error_code ignored;
            beast::get_lowest_layer(*m_stream).socket().close(ignored);
        }
        // Moved into a local so that whatever the callback captured is released when this call
        // ends, not when the last pending handler lets the attempt go.
        auto done = std::exchange(m_done, nullptr);
        done(std::move(outcome));
    }

    // Must stay declared before the resolver and the timer: members are initialised in declaration
    // order, and both are built from it.
    Strand m_strand;
    tcp::resolver m_resolver;
    asio::steady_timer m_timer;
    SocketAddress m_address;
    std::string m_authorization;
    std::chrono::seconds m_timeout;
    std::function<void(ConnectOutcome)> m_done;
    std::shared_ptr<ssl::context> m_tls;
    std::shared_ptr<Stream> m_stream;
    StopWatch::Subscription m_stop;
    bool m_finished = false;
};

// The trusted roots of the system (SSL_CERT_FILE and SSL_CERT_DIR are honoured), made
// afresh for each attempt so a changed trust store is seen.
Result<std::shared_ptr<ssl::context>> client_tls_context() {
    auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
    beast::error_code error;
    context->set_default_verify_paths(error);
    if (error) return Error::io(transcription_errors::not_connected(error.message()));
    // Without peer verification an OpenSSL client carries on with a certificate it cannot trace to
    // a trusted root.
    context->set_verify_mode(ssl::verify_peer, error);
    if (error) return Error::io(transcription_errors::not_connected(error.message()));
    return context;
}

// Answers on the io_context, never inside the caller's own call.
void answer_later(asio::io_context& io, std::function<void(ConnectOutcome)> done, ConnectOutcome outcome) {
    // ConnectOutcome can be moved but not copied, since Connected holds a unique_ptr. Behind a
    // shared_ptr it leaves the handler copyable.
    asio::post(io, [done = std::move(done), outcome = std::make_shared<ConnectOutcome>(std::move(
                                                outcome))]() mutable { done(std::move(*outcome)); });
}

}  // namespace

void connect_transcription_socket_at(asio::io_context& io, std::string address,
                                     TranscriptionConnectRequest request, StopWatch stop,
                                     std::function<void(ConnectOutcome)> done) {
    auto parsed = parse_socket_address(address);
    if (!parsed) return answer_later(io, std::move(done), Failed{std::move(parsed).error().message});
    // The header is checked before anything goes out on the network.
    auto authorization = bearer_authorization(request.access_token);
    if (!authorization)
        return answer_later(io, std::move(done), Failed{std::move(authorization).error().message});

    // The address decides the stream type, and with it whether TLS takes part. The trust store is
    // therefore not loaded for a plain connection and cannot make one fail.
    if (!parsed->secure) {
        auto attempt = std::make_shared<Attempt<PlainStream>>(io, std::move(parsed).value(),
                                                              std::move(authorization).value(),
                                                              request.timeout, std::move(done));
        // Nothing here keeps the attempt: from start() on, the handlers it has bound own it until
        // the last of them has run.
        attempt->start(stop, nullptr);
        return;
    }
    auto tls = client_tls_context();
    if (!tls) return answer_later(io, std::move(done), Failed{std::move(tls).error().message});
    auto attempt = std::make_shared<Attempt<SecureStream>>(
        io, std::move(parsed).value(), std::move(authorization).value(), request.timeout, std::move(done));
    attempt->start(stop, std::move(tls).value());
}

void connect_transcription_socket(asio::io_context& io, TranscriptionConnectRequest request, StopWatch stop,
                                  std::function<void(ConnectOutcome)> done) {
    // Without an address there is nothing to connect to, so the sentence is not_started; failures
    // of the steps further on are worded by the attempt.
    auto address = transcription_socket_url();
    if (!address) {
        return answer_later(io, std::move(done),
                            Failed{transcription_errors::not_started(address.error().message)});
    }
    connect_transcription_socket_at(io, std::move(address).value(), std::move(request), std::move(stop),
                                    std::move(done));
}

}  // namespace qv::assistant
