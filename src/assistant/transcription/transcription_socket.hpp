// The transcription WebSocket to the AI gateway: opening it (with its time-out, the
// session's stop signal and its failure sentences) and the open socket. The client
// itself lives in one translation unit behind this header, so that only that file
// pays for the WebSocket and TLS headers.
//
// An attempt: the address comes from the gateway address (https becomes wss, http
// becomes ws, "/v1/asr" appended), the Authorization header carries "Bearer <token>"
// and no other header is added. The attempt races the stop signal and the time-out on
// the io_context; whichever finishes first decides the outcome and the rest is
// dropped. A failed or stopped attempt leaves nothing open.
//
// The open socket runs on its own strand on the I/O threads, so any thread may call
// it. Its states:
//
//   Open ──close()──▶ Closing ──peer's close──▶ Closed
//     │                  │
//     └──a failure───────┴──────────────────────▶ Failed (sockets closed; the pending
//                                                  and every later read answer the sentence)
//
// Outgoing messages leave in the order given, one at a time, never waiting behind a
// read; the queue has a bound, and a connection that cannot keep up with it fails.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "assistant/transcription/stop_signal.hpp"
#include "base/result.hpp"

namespace qv::assistant {

// A service message is a few kilobytes; a longer one is a loss of the connection.
inline constexpr std::size_t MAX_PROVIDER_MESSAGE_BYTES = 256 * 1024;
// Messages waiting to leave; 200 are 20 seconds of audio.
inline constexpr std::size_t MAX_QUEUED_MESSAGES = 200;

class TranscriptionSocket {
public:
    virtual ~TranscriptionSocket() = default;  // closes the connection at once

    // One binary message carrying exactly these bytes (audio_message).
    virtual void send_audio(std::span<std::uint8_t const> bytes) = 0;
    // One text message (the provider's close message).
    virtual void send_text(std::string text) = 0;
    // The next text message; binary messages from the service are skipped. One read at
    // a time. A closed connection answers the sentence of the close (with its reason).
    virtual void read_text(std::function<void(Result<std::string>)> done) = 0;
    // Sends a normal close after what is queued; the pending read then ends.
    virtual void close() = 0;
};

struct Connected {
    std::unique_ptr<TranscriptionSocket> socket;
};
struct Stopped {};
struct Failed {
    std::string message;
};
using ConnectOutcome = std::variant<Connected, Stopped, Failed>;

struct TranscriptionConnectRequest {
    std::chrono::seconds timeout{15};  // 15 s at session start, 5 s per reconnection attempt
    std::string access_token;
};

// Opens the socket at the gateway's transcription address. `done` runs once, on an I/O
// thread, with the outcome.
void connect_transcription_socket(boost::asio::io_context& io, TranscriptionConnectRequest request,
                                  StopWatch stop, std::function<void(ConnectOutcome)> done);

// The same at a given socket address, for tests and benches.
void connect_transcription_socket_at(boost::asio::io_context& io, std::string address,
                                     TranscriptionConnectRequest request, StopWatch stop,
                                     std::function<void(ConnectOutcome)> done);

}  // namespace qv::assistant
