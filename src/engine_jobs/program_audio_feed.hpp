// The program-audio feed: at most one engine process captures the operator's audio input
// and every job that wants program audio shares it. The engine writes two streams:
//   AAC: ADTS, 48 kHz stereo, 128 kb/s (the recording and the broadcast mux it);
//   PCM: signed 16-bit little-endian, 16 kHz mono, 32,000 bytes a second (the assistant).
// Each job holds a ProgramAudioLease. A lease is a Unix socket of its own in the feed's
// private folder (mode 0700, so only this user can reach it) that accepts exactly one
// connection, its consumer, and then receives the stream's bytes from the moment it was
// accepted. The engine's own two connections are accepted only from the engine's pid.
//
// How a consumer connects:
//   engine process: pass lease.engine_input() ("unix:<path>") as an input ("-f aac -i …");
//   in-process reader: connect_pcm_feed(lease) answers a connected socket to read() from.
// End of the feed shows as end of stream. Dropping the lease closes the consumer's
// connection and gives its user back to the feed that it joined (never to a later one);
// the last user's drop stops the engine.
//
// Registry: one process-wide slot under a mutex held only for short looks and swaps; starts
// are serialised by a second mutex, so the engine starts without the registry held.
// Threads per feed: "audio-feed-aac" and "audio-feed-pcm" (read the engine's connection,
// accept consumers, write to each), and the engine's error drain. None touches the registry.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace qv {

enum class AudioStream { Aac, Pcm };

// How long the engine may take to open its input and connect both streams.
inline constexpr std::chrono::milliseconds FEED_START_LIMIT{5'000};
// How long before its first bytes reach a consumer the sound they hold was captured: the AAC
// encoder fills a frame of 1024 samples, looks one frame ahead, and starts its stream with
// 1024 priming samples that the recording keeps (at 48 kHz, 64 ms in all). An AAC consumer's
// stream begins that much before its first bytes arrive.
inline constexpr std::chrono::microseconds AAC_SOUND_DELAY{3LL * 1024 * 1'000'000 / 48'000};
// A consumer further behind than this is disconnected.
inline constexpr std::size_t FEED_CLIENT_BACKLOG_BYTES = 512 * 1024;

// When the sound a lease's consumer gets begins: the moment its stream begins. Shared, so a job's
// writer thread can wait on it while another thread drops the lease.
class ConsumerArrival {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // The moment the consumer's stream begins (for AAC, AAC_SOUND_DELAY before its first
    // bytes); none when the limit passed first, or the lease was dropped or its feed ended
    // without one.
    std::optional<TimePoint> wait(std::chrono::milliseconds limit) const;
    // True once no consumer can come any more (the lease dropped, the feed ended).
    bool given_up() const;
    void arrived(TimePoint at);
    void closed();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::optional<TimePoint> m_at;
    bool m_closed = false;
};

namespace detail {
struct ProgramAudioFeed;
struct FeedLeaseSlot;
}  // namespace detail

class ProgramAudioLease {
public:
    ProgramAudioLease(ProgramAudioLease&&) noexcept = default;
    ProgramAudioLease& operator=(ProgramAudioLease&&) noexcept;
    ProgramAudioLease(ProgramAudioLease const&) = delete;
    ProgramAudioLease& operator=(ProgramAudioLease const&) = delete;
    ~ProgramAudioLease();

    AudioStream stream() const { return m_stream; }
    std::filesystem::path const& socket_path() const;
    // The engine's input address for this lease: "unix:" and the socket path.
    std::string engine_input() const { return "unix:" + socket_path().string(); }
    // When the consumer connects (the engine opens its sound input): the sound it records
    // starts there.
    std::shared_ptr<ConsumerArrival const> arrival() const;

private:
    friend Result<ProgramAudioLease> ensure_program_audio_feed(std::string const& device, AudioStream stream);
    ProgramAudioLease(std::shared_ptr<detail::ProgramAudioFeed> feed,
                      std::shared_ptr<detail::FeedLeaseSlot> slot, AudioStream stream)
        : m_feed(std::move(feed)), m_slot(std::move(slot)), m_stream(stream) {}
    void release();

    std::shared_ptr<detail::ProgramAudioFeed> m_feed;
    std::shared_ptr<detail::FeedLeaseSlot> m_slot;
    AudioStream m_stream = AudioStream::Aac;
};

// Joins the running feed for `device` (a description of the last input listing, or
// "Test tone"), or starts it; counts one user and opens the caller's lease. Refused while
// a healthy feed with users runs another input; a dead or unused feed is replaced.
Result<ProgramAudioLease> ensure_program_audio_feed(std::string const& device, AudioStream stream);

// The consumer side of a PCM (or AAC) lease in this process: one connected socket. A lease
// accepts one connection only; a second connect is never answered.
Result<FileDescriptor> connect_pcm_feed(ProgramAudioLease const& lease);

// What the assistant reads when its PCM stream ends.
struct ProgramAudioDiagnostics {
    bool registered = false;
    bool engine_running = false;
    bool alive = false;
    std::uint32_t users = 0;
    std::string device;
    std::string error_tail;  // the engine's last error lines, or ""
    pid_t engine_pid = 0;    // 0 without an engine
    // How the engine ended ("signal 9"), or why asking failed; both none while it runs.
    std::optional<std::string> engine_exit;
    std::optional<std::string> engine_status_error;
};
ProgramAudioDiagnostics program_audio_diagnostics();

// Stops the feed whatever its users (the program's clean-up).
void stop_program_audio_feed();

}  // namespace qv
