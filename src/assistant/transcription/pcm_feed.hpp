// The session's end of the program-audio feed: a TCP connection to the loopback relay
// of its lease, carrying raw 16 kHz mono signed 16-bit little-endian PCM, and the relay
// that turns each read of it into one binary message on the transcription socket.
// Thread family: the I/O threads.
#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "base/result.hpp"

namespace qv::assistant {

// 100 ms of the feed's PCM: one read, one message.
inline constexpr std::size_t PCM_READ_BYTES = 3200;

// What the session holds of the program-audio feed: the port of the lease's own
// loopback relay. The feed's lease answers it; tests stand a TCP source in for it.
class PcmFeedLease {
public:
    virtual ~PcmFeedLease() = default;
    virtual std::uint16_t port() const = 0;
};

// Connects to 127.0.0.1 on the lease's port within 5 seconds. `done` runs once, on an
// I/O thread, with the stream or the sentence.
void connect_pcm_feed(boost::asio::io_context& io, PcmFeedLease const& lease,
                      std::function<void(Result<boost::asio::ip::tcp::socket>)> done);

// Reads the feed into a PCM_READ_BYTES buffer and hands each read, unchanged and at
// once, to `send` (the socket's audio message); reads and sends never wait for each
// other beyond the copy. Ends when the feed ends or fails (`ended` gets the sentence)
// or when stop() is called (`ended` is not called then).
class AudioRelay : public std::enable_shared_from_this<AudioRelay> {
public:
    using Send = std::function<void(std::span<std::uint8_t const>)>;
    using Ended = std::function<void(Error)>;

    static std::shared_ptr<AudioRelay> start(boost::asio::ip::tcp::socket feed, Send send, Ended ended);
    // Any thread; the relay's handlers stop before the next read.
    void stop();

    AudioRelay(boost::asio::ip::tcp::socket feed, Send send, Ended ended);

private:
    void do_read();

    boost::asio::ip::tcp::socket m_feed;
    Send m_send;
    Ended m_ended;
    bool m_stopped = false;  // on the feed's executor only
    std::array<std::uint8_t, PCM_READ_BYTES> m_buffer{};
};

}  // namespace qv::assistant
