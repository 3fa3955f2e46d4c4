// The repair of a lost transcription connection: a bounded series of attempts with a
// growing pause between them, published as assistant status at every attempt.
//
//   loss ─▶ log ─▶ [count ≥ 12: give up] ─▶ count+1, status "reconnecting (n/12)…"
//            ▲                                    │ back-off (races the stop signal)
//            │ token or connection failed          ▼
//            └──────────────────────────── token, connect (5 s) ─▶ "Transcription reconnected."
//
// The count belongs to the session: a reconnection does not reset it, so a connection
// lost again soon after continues the series; the session restarts the series only
// after 30 seconds of connection (series_restarts).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "assistant/session/session_timing.hpp"
#include "assistant/transcription/stop_signal.hpp"
#include "assistant/transcription/transcription_provider.hpp"
#include "assistant/transcription/transcription_socket.hpp"
#include "base/result.hpp"

namespace qv::assistant {

inline constexpr unsigned RECONNECT_ATTEMPTS = 12;
inline constexpr std::chrono::seconds SERIES_RESTART{30};
inline constexpr std::chrono::seconds RECONNECT_ATTEMPT_TIMEOUT{5};
inline constexpr std::string_view RECONNECTED_MESSAGE = "Transcription reconnected.";

// "Transcription connection lost; reconnecting (n/12)…"
std::string reconnecting_message(unsigned attempt);

// 0, 100, 200, 300 or 400 ms from the 100-nanosecond count within the current second
// of the Unix time; none before 1970.
std::chrono::milliseconds reconnect_jitter(std::chrono::system_clock::time_point wall);
// min(1000 × 2^min(n − 1, 6), 60000) ms plus the jitter; `attempt` counts from 1.
std::chrono::milliseconds reconnect_backoff(unsigned attempt, std::chrono::milliseconds jitter);
// Whether a loss now starts a new series: 30 whole seconds since the last connection.
bool series_restarts(std::chrono::steady_clock::time_point last_connect,
                     std::chrono::steady_clock::time_point now);

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

struct ReconnectRequest {
    TranscriptionProviderKind provider = TranscriptionProviderKind::Deepgram;
    std::string audio_device;
    std::string translation;
    std::string reason;
    StopWatch stop;
    unsigned count = 0;  // attempts already made in this series
    std::shared_ptr<SessionTiming> timing;
    std::function<Result<std::string>()> access_token;
};

// The outcome (a new connection, Stopped, or Failed with the give-up sentence) and the
// series count after it; `done` runs once, on `strand`.
using ReconnectDone = std::function<void(ConnectOutcome, unsigned count)>;

void reconnect_transcription(Strand strand, ReconnectRequest request, ReconnectDone done);

}  // namespace qv::assistant
