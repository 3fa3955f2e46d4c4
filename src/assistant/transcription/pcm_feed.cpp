// Connecting to the program-audio feed and relaying its reads.
#include "assistant/transcription/pcm_feed.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>

#include "assistant/transcription/transcription_errors.hpp"

namespace qv::assistant {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Bounds the TCP connect only; once connected, a silent feed is not timed out here.
constexpr auto FEED_CONNECT_TIMEOUT = std::chrono::seconds(5);

// One connection attempt racing its time-out on one strand.
struct FeedAttempt : std::enable_shared_from_this<FeedAttempt> {
    FeedAttempt(asio::io_context& io, std::function<void(Result<tcp::socket>)> done)
        : strand(asio::make_strand(io)), socket(strand), timer(strand), done(std::move(done)) {}

    void start(std::uint16_t port) {
        // Starting on the strand keeps the timer, the socket and done off other threads. The
        // handlers hold self, the attempt's only owners once connect_pcm_feed returns.
        asio::post(strand, [self = shared_from_this(), port] {
            self->timer.expires_after(FEED_CONNECT_TIMEOUT);
            self->timer.async_wait([self](boost::system::error_code error) {
                // A cancelled wait arrives with an error and is dropped.
                if (!error) self->finish(Error::io(std::string(transcription_errors::FEED_TIMED_OUT)));
            });
            tcp::endpoint const endpoint(asio::ip::address_v4::loopback(), port);
            self->socket.async_connect(endpoint, [self](boost::system::error_code error) {
                if (error) {
                    self->finish(Error::io(transcription_errors::feed_not_connected(error.message())));
                } else {
                    self->finish(std::move(self->socket));
                }
            });
        });
    }

    // The first outcome wins, and an empty done marks the attempt finished. On a time-out, closing
    // the socket aborts the connect, whose handler comes back here and returns at once. A timer
    // that expired just before cancel() ends the same way.
    void finish(Result<tcp::socket> outcome) {
        if (!done) return;
        timer.cancel();
        if (!outcome) {
            boost::system::error_code ignored;
            socket.close(ignored);
        }
        std::exchange(done, nullptr)(std::move(outcome));
    }

    // Declared before the socket and timer, which are constructed from it. The connected socket
    // keeps this executor, so the relay's handlers are serialised too.
    asio::strand<asio::io_context::executor_type> strand;
    tcp::socket socket;
    asio::steady_timer timer;
    std::function<void(Result<tcp::socket>)> done;
};

}  // namespace

void connect_pcm_feed(asio::io_context& io, PcmFeedLease const& lease,
                      std::function<void(Result<tcp::socket>)> done) {
    // The port is read before returning, so the lease need not outlive this call.
    std::make_shared<FeedAttempt>(io, std::move(done))->start(lease.port());
}

AudioRelay::AudioRelay(tcp::socket feed, Send send, Ended ended)
    : m_feed(std::move(feed)), m_send(std::move(send)), m_ended(std::move(ended)) {}

std::shared_ptr<AudioRelay> AudioRelay::start(tcp::socket feed, Send send, Ended ended) {
    auto relay = std::make_shared<AudioRelay>(std::move(feed), std::move(send), std::move(ended));
    asio::post(relay->m_feed.get_executor(), [relay] { relay->do_read(); });
    return relay;
}

// Returns before the close has happened, so one more send may still run. Closing aborts the
// pending read.
void AudioRelay::stop() {
    asio::post(m_feed.get_executor(), [self = shared_from_this()] {
        self->m_stopped = true;
        boost::system::error_code ignored;
        self->m_feed.close(ignored);
    });
}

void AudioRelay::do_read() {
    if (m_stopped) return;
    m_feed.async_read_some(asio::buffer(m_buffer), [self = shared_from_this()](
                                                       boost::system::error_code error, std::size_t count) {
        // A read completed before the close can still arrive without an error; this drops its
        // data.
        if (self->m_stopped) return;
        if (error) {
            std::string const reason = error == asio::error::eof ? "the feed ended" : error.message();
            self->m_stopped = true;
            self->m_ended(Error::io(transcription_errors::feed_lost(reason)));
            return;
        }
        // The span is valid only during this call, since the next read overwrites m_buffer. A read
        // may be short: 1000 bytes available go out as 1000, not 3200.
        self->m_send(std::span<std::uint8_t const>(self->m_buffer.data(), count));
        self->do_read();
    });
}

}  // namespace qv::assistant
