/*
 * Runs one live transcription session from connect to final save. Audio read from a descriptor
 * goes to the transcription socket, and the messages that come back pass through the provider's
 * parser to handle_transcript. SessionTask changes its state on one strand and runs its steps
 * inside guarded(), which turns an escaped fault into end(); pending callbacks hold a shared
 * pointer and so keep the task alive. Lost connections and lost audio have separate repair paths
 * that lead back to Listening. end() takes effect once, releases what the session holds and posts
 * finalize(), which saves, uploads, reports the last status and clears the registry entry.
 */
#include "assistant/session/session_task.hpp"

#include <array>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cmath>
#include <optional>
#include <variant>

#include "assistant/detection/transcript_detection_state.hpp"
#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "assistant/session/reconnection.hpp"
#include "assistant/session/session_background.hpp"
#include "assistant/session/transcript_handler.hpp"
#include "assistant/transcription/pcm_feed.hpp"
#include "assistant/transcription/transcription_errors.hpp"
#include "assistant/transcription/transcription_socket.hpp"
#include "base/executors.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/json.hpp"
#include "model/ai_scripture_status.hpp"
#include "output/display_state.hpp"
#include "output/live_verse.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_references.hpp"

namespace qv::assistant {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using StopReason = std::optional<std::string>;

namespace {

// How long a closed connection may take to finish its close handshake before it is
// dropped outright.
constexpr auto CLOSE_HANDSHAKE_LIMIT = std::chrono::seconds(2);

void publish_level(float level) {
    AiAudioLevel const payload{.level = level};
    // The plain emission: a level that cannot be delivered is simply the next one's.
    if (auto delivered = event_bus().deliver(events::AI_SCRIPTURE_AUDIO_LEVEL, json::to_compact(payload),
                                             json::to_value(payload));
        !delivered)
        return;
}

// Nothing for an empty slot and nothing for an item that is not a verse, so a caller can go on to
// its next source in both cases.
std::optional<Verse> verse_of(std::optional<DisplayItem> const& item) {
    if (!item) return std::nullopt;
    if (auto const* verse = std::get_if<Verse>(&*item)) return *verse;
    return std::nullopt;
}

class SessionTask : public std::enable_shared_from_this<SessionTask> {
public:
    explicit SessionTask(SessionTaskOptions options)
        : m_options(std::move(options)),
          m_strand(asio::make_strand(m_options.executors->io_context())),
          m_timer(m_strand),
          m_recovery_timer(m_strand),
          m_lease(m_options.pcm.lease) {
        // m_options lives as long as the task and is copied for finalize(). A lease left in it
        // would keep the audio share held after m_lease is reset.
        m_options.pcm.lease.reset();
        // Later steps use the timing without a null check, so a default stands in when the caller
        // gave none.
        if (!m_options.timing) m_options.timing = std::make_shared<SessionTiming>();
    }

    void start() {
        // Posted, so no step runs inside the caller. It cannot move into the constructor, because
        // shared_from_this() needs a shared pointer that already owns the object.
        asio::post(m_strand, [self = shared_from_this()] { self->guarded([&] { self->connect(); }); });
    }

private:
    // Reads, timers and connects begun in one phase can finish in another, so their handlers look
    // at the phase to decide whether the result still counts. A stop is acted on directly only in
    // Listening; the two repair phases check for it when they succeed.
    enum class Phase { Starting, Listening, Reconnecting, RecoveringAudio, Closing, Ended };

    // Runs one step; a fault that escapes it ends the session with the fixed sentence.
    void guarded(std::function<void()> const& step) {
        if (!run_contained(step, "the AI Scripture session task"))
            end(std::string(session_errors::UNEXPECTED_FAULT));
    }

    void connect() {
        auto token = m_options.access_token();
        if (!token) return end(token.error().message);
        // The quotation index is built beside the connect: building it first would keep
        // "listening" waiting for it.
        m_background =
            std::make_unique<SessionBackground>(*m_options.executors, m_options.store, m_options.version);
        // The outcome is posted to the strand before it touches the task, so it does not matter
        // which thread reports it.
        connect_transcription_socket(
            m_options.executors->io_context(), {.timeout = std::chrono::seconds(15), .access_token = *token},
            m_options.stop, [self = shared_from_this()](ConnectOutcome outcome) {
                asio::post(self->m_strand, [self, outcome = std::move(outcome)]() mutable {
                    self->guarded([&] { self->on_connected(std::move(outcome)); });
                });
            });
    }

    // A failed first connection ends the session with its message; reconnect() is for connections
    // lost after this step. The setup order matters: window, detection state and saves must exist
    // before the workers start, and the reads come last, because their handlers use all of it.
    void on_connected(ConnectOutcome outcome) {
        if (std::holds_alternative<Stopped>(outcome)) return end(std::nullopt);
        if (auto const* failed = std::get_if<Failed>(&outcome)) return end(failed->message);
        m_socket = std::move(std::get<Connected>(outcome).socket);

        auto feed = m_options.pcm.connect();
        if (!feed) return end(feed.error().message);
        // release() gives up the descriptor, so the stream is its one owner and closes it.
        m_pcm.emplace(m_strand, feed->release());

        emit_ai_scripture_status(m_options.provider, "listening", LISTENING_MESSAGE, m_options.audio_device,
                                 m_options.version);

        auto books = m_options.store->list_books(m_options.version);
        if (!books) return end(books.error().message);
        // Gives the live verse marker a starting value from what is on display before the first
        // transcript can be handled.
        seed_live_verse_marker(m_options.display.get());
        m_state = TranscriptDetectionState::create({.allowed_translations = m_options.allowed_translations,
                                                    .catalog = collect_book_aliases(*books),
                                                    .translation = m_options.version,
                                                    .display = m_options.display});
        m_window = std::make_unique<TranscriptWindow>();
        auto* executors = m_options.executors;
        m_saves = SessionSaves::create(
            executors->io_context(),
            [executors](std::function<void()> write) { executors->post_blocking(std::move(write)); },
            m_options.record);
        // Raised before the workers start: the theme worker ends for good if it takes a job while
        // this flag is false.
        m_listening->store(true);
        m_background->start_workers({.window = *m_window,
                                     .state = m_state,
                                     .listening = m_listening,
                                     .keeping = {.record = m_options.record, .saves = m_saves},
                                     .semantic = m_options.semantic,
                                     .store = m_options.store});
        // Taken from the session's timing and not from Clock, because reconnect() compares it with
        // a time from that same source.
        m_last_connect = m_options.timing->now();
        // Set back a little, so the first chunk need not wait a full LEVEL_INTERVAL to show a
        // level.
        m_last_level = Clock::now() - std::chrono::milliseconds(100);
        m_phase = Phase::Listening;

        // Holds a weak pointer, because the task owns the subscription and a shared one would make
        // the two keep each other alive. The stop may come from another thread, hence the post.
        m_stop_subscription = m_options.stop.on_change([weak = weak_from_this()] {
            if (auto self = weak.lock())
                asio::post(self->m_strand, [self] { self->guarded([&] { self->begin_closing(); }); });
        });
        read_pcm();
        read_socket();
    }

    void read_pcm() {
        // Says that a read is outstanding. There is one m_buffer, so a second read begun meanwhile
        // would write into the same bytes.
        m_pcm_reading = true;
        m_pcm->async_read_some(
            asio::buffer(m_buffer),
            asio::bind_executor(
                m_strand, [self = shared_from_this()](boost::system::error_code error, std::size_t count) {
                    self->guarded([&] { self->on_pcm(error, count); });
                }));
    }

    void on_pcm(boost::system::error_code error, std::size_t count) {
        // Cleared before the phase test, so that on_reconnected() can tell that this read is over
        // and has to be started again.
        m_pcm_reading = false;
        // Audio is not read while the connection is repaired; listening reads again.
        if (m_phase != Phase::Listening) return;
        // The end of the stream means that the feed went away, which can be repaired; any other
        // read error ends the session.
        if (error == asio::error::eof) return recover_audio();
        if (error) return end(session_errors::audio_feed_failed(error.message()));
        std::span<std::uint8_t const> const chunk(m_buffer.data(), count);
        auto const now = Clock::now();
        // Limits only the level events. A chunk that arrives too early for one is still sent as
        // audio.
        if (now - m_last_level >= LEVEL_INTERVAL) {
            publish_level(pcm_level(chunk));
            m_last_level = now;
        }
        m_socket->send_audio(chunk);
        // The next read starts only here, so each early return above also pauses the audio.
        read_pcm();
    }

    void read_socket() {
        m_socket->read_text([self = shared_from_this()](Result<std::string> message) {
            asio::post(self->m_strand, [self, message = std::move(message)]() mutable {
                self->guarded([&] { self->on_message(std::move(message)); });
            });
        });
    }

    // Each read delivers one message, and the chain goes on only where a branch calls
    // read_socket() again. A branch that just returns leaves the connection without a reader until
    // another step starts one.
    void on_message(Result<std::string> message) {
        switch (m_phase) {
            case Phase::Starting:
            case Phase::Reconnecting:
                return;
            case Phase::RecoveringAudio:
                // Handled once the audio is back; the connection's one read is done.
                m_held_message = std::move(message);
                return;
            case Phase::Ended:
                // The close handshake is over: the connection can go.
                m_socket.reset();
                return;
            case Phase::Listening:
                return on_listening_message(std::move(message));
            case Phase::Closing:
                return on_draining_message(std::move(message));
        }
    }

    void on_listening_message(Result<std::string> message) {
        // An error here means that the read failed, so the connection is replaced just as after an
        // error the provider reports.
        if (!message) return reconnect(message.error().message);
        auto event = provider(m_options.provider).parse_message(*message);
        if (auto const* transcript = std::get_if<ProviderTranscript>(&event)) {
            handle(*transcript);
        } else if (auto const* failure = std::get_if<ProviderError>(&event)) {
            // The service gave up on this connection: a new one is the way on.
            append_app_log("[ai-scripture] transcription error: " + failure->message);
            return reconnect(failure->message);
        } else if (std::holds_alternative<ProviderClosed>(event)) {
            // An orderly close by the service is not retried: the session ends with a fixed
            // reason.
            return end(std::string(session_errors::SERVICE_ENDED));
        }
        // Reached after a transcript and after events that need no action. The branches that
        // reconnect or end return earlier, so no new read begins on a socket about to be replaced
        // or closed.
        read_socket();
    }

    void reconnect(std::string reason) {
        m_phase = Phase::Reconnecting;
        // The attempt count carries over from one repair to the next, so a connection that keeps
        // dropping uses up its attempts. It starts again at 0 when series_restarts accepts the
        // time since the last connect.
        if (series_restarts(m_last_connect, m_options.timing->now())) m_reconnect_count = 0;
        reconnect_transcription(m_strand,
                                {.provider = m_options.provider,
                                 .audio_device = m_options.audio_device,
                                 // a spoken translation change holds for the statuses too
                                 .translation = current_translation(),
                                 .reason = std::move(reason),
                                 .stop = m_options.stop,
                                 .count = m_reconnect_count,
                                 .timing = m_options.timing,
                                 .access_token = m_options.access_token},
                                [self = shared_from_this()](ConnectOutcome outcome, unsigned count) {
                                    self->guarded([&] { self->on_reconnected(std::move(outcome), count); });
                                });
    }

    void on_reconnected(ConnectOutcome outcome, unsigned count) {
        // Stored before anything can return, so the next repair goes on from the number reached
        // here.
        m_reconnect_count = count;
        if (m_phase != Phase::Reconnecting) return;
        if (std::holds_alternative<Stopped>(outcome)) return end(std::nullopt);
        if (auto* failed = std::get_if<Failed>(&outcome)) return end(std::move(failed->message));
        // Assigning the new socket destroys the old one, which stayed in place during the repair.
        m_socket = std::move(std::get<Connected>(outcome).socket);
        m_last_connect = m_options.timing->now();
        m_phase = Phase::Listening;
        // A stop that came while reconnecting found no connection to close.
        if (m_options.stop.changed()) return begin_closing();
        read_socket();
        // A chunk that arrived during the repair was dropped and its read not renewed, so one is
        // started here. If the earlier read is still waiting, it will carry on by itself, and a
        // second would share its buffer.
        if (!m_pcm_reading) read_pcm();
    }

    void recover_audio() {
        // Asked before the lease is dropped, so the diagnosis describes the feed as it failed.
        auto const diagnosis = m_options.diagnose_pcm ? m_options.diagnose_pcm()
                                                      : std::string("shared audio feed is not running");
        append_app_log("[ai-scripture] PCM audio feed EOF: " + diagnosis);
        // Ends the session when all recoveries are used or when no way to renew the feed was
        // given. The count is not reset after a success, so the limit holds for the session as a
        // whole.
        if (m_recovery_count >= AUDIO_RECOVERIES || !m_options.renew_pcm)
            return end(session_errors::audio_recovery_gave_up(AUDIO_RECOVERIES));
        ++m_recovery_count;
        // From here on_message() puts an incoming message aside instead of handling it.
        m_phase = Phase::RecoveringAudio;
        emit_ai_scripture_status(m_options.provider, "connecting",
                                 "Recovering transcription audio (" + std::to_string(m_recovery_count) + "/" +
                                     std::to_string(AUDIO_RECOVERIES) + ")…",
                                 m_options.audio_device, current_translation());
        // The old connection stays open until a new one replaces it; the share goes now.
        m_lease.reset();
        m_restart_failures.clear();
        restart_feed(0);
    }

    void restart_feed(unsigned restart) {
        // The delay grows with the number of failures: restart 0 asks for no wait, restart 1 for
        // one step and restart 2 for two.
        m_recovery_timer.expires_after(m_options.timing->wait_for(restart * FEED_RESTART_STEP));
        m_recovery_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (error) return;
            // Starting the feed waits for its engine: on the blocking pool.
            self->m_options.executors->post_blocking([self] {
                auto renewed = self->m_options.renew_pcm();
                // A failed renewal passes its error on as the connect result, so
                // on_feed_restarted() has to test only one of the two.
                Result<FileDescriptor> connected =
                    renewed ? renewed->connect() : Result<FileDescriptor>(renewed.error());
                asio::post(self->m_strand, [self, renewed = std::move(renewed),
                                            connected = std::move(connected)]() mutable {
                    self->guarded([&] { self->on_feed_restarted(std::move(renewed), std::move(connected)); });
                });
            });
        });
    }

    void on_feed_restarted(Result<PcmSource> renewed, Result<FileDescriptor> connected) {
        // If the session ended while the feed was starting, the new source and descriptor are not
        // adopted and go away with the arguments.
        if (m_phase != Phase::RecoveringAudio) return;
        if (!connected) {
            // The list is also the counter: the first failure makes its size 1 and leads to
            // restart_feed(1). Once it holds FEED_RESTARTS messages, all of them go into the final
            // reason.
            m_restart_failures.push_back(connected.error().message);
            if (m_restart_failures.size() < FEED_RESTARTS)
                return restart_feed(static_cast<unsigned>(m_restart_failures.size()));
            return end(session_errors::audio_not_recovered(m_restart_failures));
        }
        // Taken over before the reads resume, so the new share is held for as long as its audio is
        // used.
        m_lease = std::move(renewed->lease);
        m_pcm.emplace(m_strand, connected->release());
        m_pcm_reading = false;
        emit_ai_scripture_status(m_options.provider, "listening", LISTENING_MESSAGE, m_options.audio_device,
                                 current_translation());
        m_phase = Phase::Listening;
        // begin_closing() ignored a stop that came during the recovery, because the phase was not
        // Listening. It has to be looked up here.
        if (m_options.stop.changed()) return begin_closing();
        read_pcm();
        // A held message means that the socket has no read pending; handling it starts the next
        // one, or a reconnect if it was an error. With nothing held, the earlier read is still
        // waiting and must not be doubled. The exchange empties the slot before the message is
        // handled.
        if (auto held = std::exchange(m_held_message, std::nullopt)) on_listening_message(std::move(*held));
    }

    std::string current_translation() const {
        // The detection state knows of spoken changes but exists only from on_connected() to
        // end(); outside that span the version the session started with is used.
        return m_state ? m_state->current_translation() : m_options.version;
    }

    void on_draining_message(Result<std::string> message) {
        // False once the pause before the end has begun; a message that still arrives is dropped
        // and no further read starts.
        if (!m_draining) return;
        if (!message) {
            append_app_log("[ai-scripture] provider shutdown drain ended: " + message.error().message);
            return pause_then_end();
        }
        auto event = provider(m_options.provider).parse_message(*message);
        if (auto const* transcript = std::get_if<ProviderTranscript>(&event)) {
            // Words that the service finishes after the close message are handled like live ones,
            // so the end of the speech is kept.
            handle(*transcript);
        } else if (auto const* failure = std::get_if<ProviderError>(&event)) {
            append_app_log("[ai-scripture] transcription error: " + failure->message);
            append_app_log("[ai-scripture] provider shutdown error: " + failure->message);
            return pause_then_end();
        } else if (std::holds_alternative<ProviderClosed>(event)) {
            return pause_then_end();
        }
        read_socket();
    }

    // The context refers to the state and the window, so both must exist. Its callers run only in
    // Listening or Closing, after setup and before end() resets the state.
    void handle(ProviderTranscript const& transcript) {
        TranscriptContext context{.store = *m_options.store,
                                  .state = *m_state,
                                  .provider = m_options.provider,
                                  .window = *m_window,
                                  .keeping = {.record = m_options.record, .saves = m_saves}};
        handle_transcript(context, transcript);
    }

    void begin_closing() {
        // Makes a second stop harmless and leaves a stop during a repair to the check that follows
        // it.
        if (m_phase != Phase::Listening) return;
        // Set before the feed is closed: the cancelled read then finds another phase and returns,
        // instead of ending the session with an audio error.
        m_phase = Phase::Closing;
        // Released first, so no audio follows the close message.
        release_feed();
        auto const& format = provider(m_options.provider);
        m_socket->send_text(std::string(format.close_message()));
        // A provider that sends no confirmation leaves nothing to wait for, so the session ends at
        // once without a drain.
        if (!format.confirms_termination()) return end(std::nullopt);
        m_draining = true;
        m_timer.expires_after(TERMINATION_WAIT);
        m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            // Cancelling a timer does not recall a handler that is already queued with no error.
            // The flag catches that case, so the pause is not started twice.
            if (error || !self->m_draining) return;
            self->guarded([&] {
                append_app_log("[ai-scripture] " +
                               std::string(provider_display_name(self->m_options.provider)) +
                               " did not confirm termination within 5 seconds.");
                self->pause_then_end();
            });
        });
    }

    void pause_then_end() {
        // Lowered first, so that neither a late message nor the termination timer can come back
        // here.
        m_draining = false;
        m_timer.cancel();
        // Reuses the timer of the termination wait, which is over by now. The end is delayed by
        // this pause and not called directly.
        m_timer.expires_after(AFTER_TERMINATION_PAUSE);
        m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
            if (error) return;
            self->guarded([&] { self->end(std::nullopt); });
        });
    }

    // May run twice, once when closing begins and again in end(): closing a closed stream and
    // resetting an empty lease do nothing. Closing also cancels a waiting read.
    void release_feed() {
        if (m_pcm) {
            boost::system::error_code ignored;
            m_pcm->close(ignored);
        }
        m_lease.reset();
    }

    void end(StopReason reason) {
        // Several paths can arrive here, such as a fault during closing, but only the first reason
        // counts, and finalize() is posted once.
        if (m_phase == Phase::Ended) return;
        m_phase = Phase::Ended;
        m_draining = false;
        m_stop_subscription.reset();
        // Lowered before the workers are woken, so a worker that comes out of a wait already finds
        // the session over.
        m_listening->store(false);
        if (m_background) m_background->stop();
        if (m_window) {
            m_window->quote_jobs->close();
            m_window->theme_jobs->close();
        }
        // Cancelled before finalize() is posted, which makes the last save itself.
        if (m_saves) m_saves->cancel();
        release_feed();
        // Drops only this task's share; workers that are still finishing hold their own.
        m_state.reset();
        if (m_socket) {
            // A normal close after what is queued (the close message); the pending read
            // ends when the service answers, and the connection goes then or after the limit.
            m_socket->close();
            m_timer.cancel();
            m_timer.expires_after(CLOSE_HANDSHAKE_LIMIT);
            m_timer.async_wait([self = shared_from_this()](boost::system::error_code error) {
                // The handler holds the task, and with it the socket, until the limit passes. If
                // the service answers sooner, on_message() has reset the socket already and this
                // does nothing.
                if (!error) self->m_socket.reset();
            });
        }
        // Saving and uploading would hold up the strand, so they go to the pool. finalize() is
        // static and gets copies of the options and the reason, so it does not depend on the task
        // still existing.
        m_options.executors->post_blocking(
            [options = m_options, reason = std::move(reason)] { finalize(options, reason); });
    }

    static void finalize(SessionTaskOptions const& options, StopReason const& reason) {
        auto& record = *options.record;
        bool recorded = false;
        {
            // The inner scope gives the record's lock back before the save, which is handed the
            // same record.
            auto session = record.session().lock();
            // A marked lock is treated as poisoned: the end is not written and the save is
            // skipped, but the upload step and the registry cleanup still run.
            if (session.marked()) {
                append_app_log("[ai-scripture] could not finalize saved session: " +
                               std::string(session_errors::POISONED_LOCK));
            } else {
                session->ended_at = unix_now_millis();
                // An empty reason stands for a normal stop; a text is the error that is also sent
                // as the last status.
                session->stop_reason = reason;
                recorded = true;
            }
        }
        if (recorded) {
            if (auto saved = save_ai_scripture_session(record); !saved)
                append_app_log("[ai-scripture] could not finalize saved session: " + saved.error().message);
        }
        // Does not depend on how the save went; it is left out only when no upload function was
        // given.
        if (options.upload) hand_to_dashboard_sync(record, options.upload);

        // Compares the id, so a session that finishes late neither reports over a newer one nor
        // removes it. The registry lock is held only for the test, not while a status is emitted.
        auto still_registered = [&options] {
            auto registry = lock_ai_session_registry();
            return !registry.marked() && registry->active && registry->active->id == options.session_id;
        };
        if (!still_registered()) return;
        // The last status goes out before the session leaves the registry: ai_stop answers
        // once it has left, and its caller then already has the status to read.
        if (!reason)
            emit_ai_scripture_stopped(options.provider);
        else
            emit_ai_scripture_status(options.provider, "error", *reason, options.audio_device,
                                     options.version);
        std::shared_ptr<StopSender> sender;  // dropped after the registry lock is released
        {
            auto registry = lock_ai_session_registry();
            if (registry.marked()) return;
            // Asked again, because the lock was free while the status went out and the entry may
            // have changed since.
            if (!registry->active || registry->active->id != options.session_id) return;
            sender = std::move(registry->active->stop);
            registry->active.reset();
        }
    }

    // The upload gets a deep copy taken after the end was recorded: it shares nothing
    // with the live record and holds no lock.
    static void hand_to_dashboard_sync(AiScriptureSessionRecord& record,
                                       std::function<void(AiScriptureSavedSession)> const& upload) {
        // Declared outside the scope so that the copy can be filled under the lock and handed on
        // after it is released.
        std::optional<AiScriptureSavedSession> copy;
        {
            auto session = record.session().lock();
            if (session.marked()) {
                append_app_log("[ai-scripture] could not snapshot transcript for sync: " +
                               std::string(session_errors::POISONED_LOCK));
                return;
            }
            copy = *session;
        }
        upload(std::move(*copy));
    }

    SessionTaskOptions m_options;
    asio::strand<asio::io_context::executor_type> m_strand;
    // Serves the termination wait, the pause after it and the close handshake limit in turn. They
    // follow each other, so each may take over the timer from the one before.
    asio::steady_timer m_timer;
    asio::steady_timer m_recovery_timer;
    // Type-erased: the task only holds it and lets it go, and letting go gives up the share of the
    // audio feed.
    std::shared_ptr<void> m_lease;
    std::unique_ptr<TranscriptionSocket> m_socket;
    std::optional<asio::posix::stream_descriptor> m_pcm;
    std::array<std::uint8_t, PCM_READ_BYTES> m_buffer{};
    Clock::time_point m_last_level{};
    std::shared_ptr<TranscriptDetectionState> m_state;
    std::unique_ptr<TranscriptWindow> m_window;
    std::shared_ptr<SessionSaves> m_saves;
    // Declared after the window and the saves, so it is destroyed before them and its workers are
    // joined while both still exist.
    std::unique_ptr<SessionBackground> m_background;
    std::shared_ptr<std::atomic<bool>> m_listening = std::make_shared<std::atomic<bool>>(false);
    StopWatch::Subscription m_stop_subscription;
    Phase m_phase = Phase::Starting;
    bool m_draining = false;
    bool m_pcm_reading = false;
    unsigned m_reconnect_count = 0;
    unsigned m_recovery_count = 0;  // over the whole session
    // Failures of the current recovery only; recover_audio() clears it each time.
    std::vector<std::string> m_restart_failures;
    // The outer optional says whether a message is held, and the Result inside may be a read error
    // that waits to be handled.
    std::optional<Result<std::string>> m_held_message;
    std::chrono::steady_clock::time_point m_last_connect{};
};

}  // namespace

// Loudness from 0 to 1: the root mean square of the samples, multiplied by 4 so that ordinary
// speech fills the scale. Samples steady at 3277 give about 0.1 and so 0.4; from a mean of 0.25 up
// the level stays at 1.
float pcm_level(std::span<std::uint8_t const> bytes) {
    // Two bytes make a sample, so an odd last byte is ignored: 5 bytes are 2 samples. Fewer than 2
    // return 0 below and avoid a division by zero.
    std::size_t const samples = bytes.size() / 2;
    if (samples == 0) return 0.0f;
    double sum = 0.0;
    for (std::size_t index = 0; index < samples; ++index) {
        // Low byte first: 0x34 and 0x12 give 0x1234, which is 4660. The cast to a signed type
        // turns 0x8000 into -32768.
        auto const sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * index]) |
                                                      static_cast<std::uint16_t>(bytes[2 * index + 1]) << 8);
        double const scaled = sample / 32767.0;
        sum += scaled * scaled;
    }
    return static_cast<float>(std::clamp(std::sqrt(sum / static_cast<double>(samples)) * 4.0, 0.0, 1.0));
}

void start_session_task(SessionTaskOptions options) {
    // The task must be made as a shared pointer, since start() calls shared_from_this(). The
    // posted step then keeps it alive after this function has returned.
    std::make_shared<SessionTask>(std::move(options))->start();
}

void seed_live_verse_marker(DisplayState const* display) {
    if (display) {
        // What is live wins over what is staged. With no display, or no verse in either place, the
        // marker is cleared, so an earlier verse does not carry over into the new session.
        if (auto verse = verse_of(display->live())) return record_live_verse(*verse);
        if (auto verse = verse_of(display->staged())) return record_live_verse(*verse);
    }
    clear_live_verse();
}

}  // namespace qv::assistant
