/*
 * Retries a lost transcription connection after growing pauses until one attempt connects, a stop
 * is asked or the attempts run out. Control circles between next_attempt, connect and on_attempt,
 * and each way out goes through finish, which hands back the outcome and the count. The timer,
 * socket and stop callbacks all bring their work to one strand, so the fields of the series need
 * no lock.
 */
#include "assistant/session/reconnection.hpp"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "events/app_log.hpp"

namespace qv::assistant {

namespace asio = boost::asio;
using std::chrono::milliseconds;

std::string reconnecting_message(unsigned attempt) {
    return "Transcription connection lost; reconnecting (" + std::to_string(attempt) + "/" +
           std::to_string(RECONNECT_ATTEMPTS) + ")…";
}

milliseconds reconnect_jitter(std::chrono::system_clock::time_point wall) {
    auto const since = wall.time_since_epoch();
    // A negative count would give a negative remainder and so a negative jitter.
    if (since.count() < 0) return milliseconds(0);
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // 1,234,567 ticks into the second leave remainder 2 when divided by 5, thus 200 ms.
    auto const within_second = std::chrono::duration_cast<Ticks>(since).count() % 10'000'000;
    return milliseconds(100 * (within_second % 5));
}

milliseconds reconnect_backoff(unsigned attempt, milliseconds jitter) {
    // Attempt 0 counts as 1, since 0 - 1 would wrap. Attempt 3 waits 1000 << 2 = 4000 ms; from
    // attempt 7 on, 64000 is cut to 60000, and the jitter is added after that limit.
    unsigned const doubling = std::min(attempt == 0 ? 0u : attempt - 1, 6u);
    return milliseconds(std::min<std::int64_t>(1000LL << doubling, 60000)) + jitter;
}

bool series_restarts(std::chrono::steady_clock::time_point last_connect,
                     std::chrono::steady_clock::time_point now) {
    // The cast drops fractions: 29.9 seconds count as 29 and continue the old series.
    return std::chrono::duration_cast<std::chrono::seconds>(now - last_connect) >= SERIES_RESTART;
}

namespace {

// One series on the session's strand; it keeps itself alive through its handlers.
class Reconnection : public std::enable_shared_from_this<Reconnection> {
public:
    Reconnection(Strand strand, ReconnectRequest request, ReconnectDone done)
        : m_strand(strand), m_timer(strand), m_request(std::move(request)), m_done(std::move(done)) {}

    void start() {
        append_app_log("[ai-scripture] " + std::string(provider_display_name(m_request.provider)) +
                       " transcription connection lost: " + m_request.reason);
        next_attempt();
    }

private:
    void next_attempt() {
        if (m_request.count >= RECONNECT_ATTEMPTS)
            return finish(Failed{session_errors::reconnect_gave_up(RECONNECT_ATTEMPTS)});
        // Counted before the wait, so a missing token or a failed connection has already used up
        // its attempt when control comes back here.
        unsigned const attempt = ++m_request.count;
        auto const backoff = reconnect_backoff(attempt, reconnect_jitter(m_request.timing->wall_now()));
        emit_ai_scripture_status(m_request.provider, "connecting", reconnecting_message(attempt),
                                 m_request.audio_device, m_request.translation);
        // The timer and a stop race for this flag: whichever handler runs first clears it, and the
        // other then returns.
        m_waiting = true;
        m_timer.expires_after(m_request.timing->wait_for(backoff));
        m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            // Cancelling cannot recall a handler that is already queued with success, so the error
            // alone does not show that a stop won.
            if (error || !self->m_waiting) return;
            self->m_waiting = false;
            self->m_stop_subscription.reset();
            self->connect(self->m_request.count);
        });
        // Subscribed after the timer so that a stop that has already happened cancels it.
        m_stop_subscription = m_request.stop.on_change([weak = weak_from_this()] {
            // Held weakly, because the series itself owns the subscription. Posting to the strand
            // also lets m_stop_subscription be assigned before finish resets it.
            if (auto self = weak.lock())
                asio::post(self->m_strand, [self] {
                    if (!self->m_waiting) return;
                    self->m_waiting = false;
                    self->m_timer.cancel();
                    self->finish(Stopped{});
                });
        });
    }

    void connect(unsigned attempt) {
        auto token = m_request.access_token();
        if (!token) return next_attempt();
        connect_transcription_socket(
            m_strand.get_inner_executor().context(),
            {.timeout = RECONNECT_ATTEMPT_TIMEOUT, .access_token = std::move(token).value()}, m_request.stop,
            [self = shared_from_this(), attempt](ConnectOutcome outcome) {
                asio::post(self->m_strand, [self, attempt, outcome = std::move(outcome)]() mutable {
                    self->on_attempt(attempt, std::move(outcome));
                });
            });
    }

    void on_attempt(unsigned attempt, ConnectOutcome outcome) {
        if (auto const* failed = std::get_if<Failed>(&outcome)) {
            append_app_log("[ai-scripture] " + std::string(provider_display_name(m_request.provider)) +
                           " reconnect attempt " + std::to_string(attempt) + " failed: " + failed->message);
            return next_attempt();
        }
        if (std::holds_alternative<Connected>(outcome))
            emit_ai_scripture_status(m_request.provider, "listening", RECONNECTED_MESSAGE,
                                     m_request.audio_device, m_request.translation);
        finish(std::move(outcome));
    }

    void finish(ConnectOutcome outcome) {
        m_stop_subscription.reset();
        // Emptying m_done before the call keeps a second finish from reporting twice.
        if (auto done = std::exchange(m_done, nullptr)) done(std::move(outcome), m_request.count);
    }

    Strand m_strand;
    asio::steady_timer m_timer;
    ReconnectRequest m_request;
    ReconnectDone m_done;
    StopWatch::Subscription m_stop_subscription;
    bool m_waiting = false;
};

}  // namespace

void reconnect_transcription(Strand strand, ReconnectRequest request, ReconnectDone done) {
    // next_attempt uses the timing without a null test, so a default one is put in here.
    if (!request.timing) request.timing = std::make_shared<SessionTiming>();
    auto series = std::make_shared<Reconnection>(strand, std::move(request), std::move(done));
    // Posted, so done never runs inside this call; the handler keeps the series alive until its
    // timer or socket handlers do.
    asio::post(strand, [series] { series->start(); });
}

}  // namespace qv::assistant
