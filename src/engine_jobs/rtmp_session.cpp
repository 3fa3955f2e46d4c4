/*
 * Streams H.264 packets, and AAC audio when asked for, to RTMP servers through one ffmpeg process
 * per session. send() only decodes a packet and queues it; a detached thread per queue passes it
 * on, video through the engine's standard input and audio through a Unix socket, while a third
 * thread drops the session once its engine has ended. The registry mutex guards the session map
 * and is taken before a queue's own mutex. The threads share ownership of the engine and the
 * queues, so they can outlast the session's entry. Closing a queue is what ends its thread, after
 * the packets already in it.
 */
#include "engine_jobs/rtmp_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <thread>

#include "base/base64.hpp"
#include "engine_jobs/local_socket.hpp"
#include "engine_jobs/rtmp_address.hpp"
#include "engine_jobs/rtmp_errors.hpp"
#include "media_engine/engine_options.hpp"
#include "media_engine/engine_process.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

// Full is temporary and the caller may go on sending; Gone is final for this queue.
enum class QueueOffer { Accepted, Full, Gone };

// Packets from the commands to one thread of a session.
struct PacketQueue {
    // Guards all the fields below.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> packets;
    // The sum of the sizes in packets: offer() adds, take() subtracts, receiver_done() resets it.
    std::size_t bytes = 0;
    bool closed = false;         // no more packets will come
    bool receiver_gone = false;  // the thread has ended

    QueueOffer offer(std::string packet) {
        std::lock_guard lock(mutex);
        // Tested before the limits, so a dead stream is reported as stopped and not as falling
        // behind.
        if (receiver_gone || closed) return QueueOffer::Gone;
        // Never waits for room: a slow engine leads to a refusal, not to a blocked command. The
        // byte limit counts the new packet too.
        if (packets.size() >= RTMP_MAX_PENDING_PACKETS || bytes + packet.size() > RTMP_MAX_PENDING_BYTES)
            return QueueOffer::Full;
        bytes += packet.size();
        packets.push_back(std::move(packet));
        changed.notify_all();
        return QueueOffer::Accepted;
    }
    // The next packet, waiting at most `limit`; none at the limit or once closed and empty.
    std::optional<std::string> take(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [this] { return !packets.empty() || closed; });
        // Decided by the packets and not by closed, so what was queued before the close is still
        // handed out. An empty answer may also mean that the time ran out; ended() tells the two
        // apart.
        if (packets.empty()) return std::nullopt;
        auto packet = std::move(packets.front());
        packets.pop_front();
        bytes -= packet.size();
        return packet;
    }
    bool ended() {
        std::lock_guard lock(mutex);
        return closed && packets.empty();
    }
    void close() {
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
    void receiver_done() {
        std::lock_guard lock(mutex);
        // Later offers get Gone instead of filling a queue that nobody empties, and the waiting
        // packets are freed at once.
        receiver_gone = true;
        packets.clear();
        bytes = 0;
    }
};

struct RtmpSession {
    std::shared_ptr<EngineProcess> engine;
    std::shared_ptr<PacketQueue> video = std::make_shared<PacketQueue>();
    std::shared_ptr<PacketQueue> audio;  // with audio only
    // Empty without audio. The audio thread removes it when it ends; start() does so itself when
    // no engine came up.
    std::filesystem::path folder;        // the audio socket's private folder
    std::string shown_url;

    // Lets the threads end when the watcher drops a session whose engine has died: they hold the
    // queues themselves and would otherwise keep waiting for packets.
    ~RtmpSession() {
        video->close();
        if (audio) audio->close();
    }
};

namespace {

constexpr std::chrono::milliseconds IDLE_WAIT{50};
// An engine that has ended can stay in the status for about this long.
constexpr std::chrono::milliseconds WATCH_EVERY{500};
// How long the forwarder waits for the engine to open its audio input: counted in time, so
// a caller that sends audio quickly does not use the wait up.
constexpr std::chrono::milliseconds AUDIO_CONNECT_LIMIT{100 * IDLE_WAIT};
constexpr std::chrono::milliseconds STOP_POLL{100};

// Holds its own share of the engine, so queued packets are still written after stop() has taken
// the session out of the map.
void video_writer(std::shared_ptr<EngineProcess> engine, std::shared_ptr<PacketQueue> queue) {
    name_current_thread("rtmp-video");
    while (!queue->ended()) {
        auto packet = queue->take(IDLE_WAIT);
        if (!packet || packet->empty()) continue;
        // A failed write means that the engine no longer takes input; the packets still queued are
        // then dropped.
        if (!engine->write(*packet)) break;
    }
    queue->receiver_done();
    // The end of its input is what tells the engine to finish the stream and exit, which stop()
    // waits for.
    engine->close_input();
}

// Needs a blocking socket: on a non-blocking one a full buffer would count as a failure here.
bool send_all(int fd, std::string const& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL, sending after the engine has closed its end would raise SIGPIPE,
        // which by default ends the whole program.
        ssize_t const n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// Waits for the session's own engine to connect, keeping what arrives meanwhile; gives up
// after 5 s, and the engine, without its audio input, then exits.
void audio_forwarder(FileDescriptor listener, pid_t engine_pid, std::shared_ptr<PacketQueue> queue,
                     std::filesystem::path folder) {
    name_current_thread("rtmp-audio");
    // Audio that arrives before the engine connects is moved here, so the bounded queue does not
    // fill up during the wait.
    std::vector<std::string> early;
    FileDescriptor client;
    auto const deadline = std::chrono::steady_clock::now() + AUDIO_CONNECT_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        client = accept_one(listener.get(), engine_pid);
        if (client) break;
        // A stop right after the last packets: what was sent still goes to the engine
        // once it connects; with nothing to deliver there is no reason to wait.
        if (queue->ended()) {
            if (early.empty()) break;
            std::this_thread::sleep_for(IDLE_WAIT);
            continue;
        }
        // This wait of at most 50 ms also sets the pace of the loop between two looks for a
        // connection.
        if (auto packet = queue->take(IDLE_WAIT)) early.push_back(std::move(*packet));
    }
    listener = {};
    if (client) {
        int const flags = ::fcntl(client.get(), F_GETFL);
        // send_all() treats "would block" as an error, so the flag is cleared and a slow engine
        // makes this thread wait instead.
        if (flags >= 0) ::fcntl(client.get(), F_SETFL, flags & ~O_NONBLOCK);
        bool ok = true;
        // The early packets are older than anything still queued, so they go first to keep the
        // audio in order.
        for (auto const& packet : early) {
            if (!(ok = send_all(client.get(), packet))) break;
        }
        while (ok && !queue->ended()) {
            if (auto packet = queue->take(IDLE_WAIT)) ok = send_all(client.get(), *packet);
        }
    }
    // Reached on every way out, also when no engine connected: from here on send() reports the
    // audio as stopped.
    queue->receiver_done();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<RtmpStartArgs>) {
    static json::TypeOps const ops = json::record<RtmpStartArgs>(
        "RtmpStartArgs", {
                             json::field("sessionId", &RtmpStartArgs::session_id),
                             json::field("serverUrl", &RtmpStartArgs::server_url),
                             json::field("streamKey", &RtmpStartArgs::stream_key).none_by_default(),
                             json::field("withAudio", &RtmpStartArgs::with_audio),
                         });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RtmpSessionStatus>) {
    static json::TypeOps const ops = json::record<RtmpSessionStatus>(
        "RtmpSessionStatus", {
                                 json::field("id", &RtmpSessionStatus::id),
                                 json::field("active", &RtmpSessionStatus::active),
                                 json::field("url", &RtmpSessionStatus::url),
                             });
    return ops;
}

std::vector<std::string> build_rtmp_session_args(std::string const& connect_url,
                                                 std::optional<std::string> const& audio_input) {
    // The video is looked at for at most a second before the engine opens the audio input,
    // well within the audio forwarder's wait for it. The packets it looked at are kept (no
    // "nobuffer"): dropping them loses the stream's first key frame and its parameter sets,
    // and a stream sent faster than real time would lose all of its video.
    std::vector<std::string> args{"-y",      "-hide_banner", "-loglevel", "error",      "-analyzeduration",
                                  "1000000", "-f",           "h264",      "-framerate", "30",
                                  "-i",      "pipe:0"};
    // Input 0 is the video pipe and input 1 the audio socket. Both streams are copied without
    // encoding; aac_adtstoasc changes the AAC headers from the ADTS form to the one FLV needs.
    if (audio_input) {
        args.insert(args.end(), {"-f", "aac", "-i", *audio_input, "-map", "0:v:0", "-map", "1:a:0", "-c:v",
                                 "copy", "-c:a", "copy", "-bsf:a", "aac_adtstoasc"});
    } else {
        args.insert(args.end(), {"-map", "0:v:0", "-c:v", "copy"});
    }
    // The FLV writer would otherwise go back at the end to fill in duration and file size, which a
    // live connection does not allow.
    args.insert(args.end(), {"-f", "flv", "-flvflags", "no_duration_filesize"});
    for (auto& item : engine_options_args(RTMP_OPTIONS_FD)) args.push_back(std::move(item));
    // Must stay last: ffmpeg applies output options to the output named after them.
    args.push_back(connect_url);
    return args;
}

Result<void> RtmpSessionRegistry::start(RtmpStartArgs const& args) {
    std::optional<std::string_view> key;
    if (args.stream_key) key = *args.stream_key;
    // Held until the session is in the map, so two starts with one id cannot both pass the check,
    // and the watcher cannot look before the entry exists and take it for stopped.
    std::unique_lock lock(m_mutex);
    if (m_sessions.contains(args.session_id)) return Error::busy(rtmp_errors::already_live());
    auto const address = build_rtmp_url(args.server_url, key);
    if (address.size() < RTMP_SCHEME.size() || !address.starts_with(RTMP_SCHEME))
        return Error::invalid(rtmp_errors::not_rtmp());
    TRY(check_rtmp_parts(args.session_id, args.server_url, key));
    if (!locate_media_engine())
        return Error::io("The built-in media engine is unavailable. Reinstall Quorvane to stream.");

    auto session = std::make_shared<RtmpSession>();
    session->shown_url = masked_rtmp_url(args.server_url, key);
    FileDescriptor listener;
    std::optional<std::string> audio_input;
    if (args.with_audio) {
        auto folder = make_private_folder();
        if (!folder) return Error::io(rtmp_errors::audio_socket(folder.error().message));
        session->folder = *folder;
        auto listening = listen_at(*folder / "audio.sock");
        if (!listening) {
            std::error_code ignored;
            // No audio thread exists yet to remove the folder, so it is done here.
            std::filesystem::remove_all(*folder, ignored);
            return Error::io(rtmp_errors::audio_socket(listening.error().message));
        }
        listener = std::move(*listening);
        audio_input = "unix:" + (*folder / "audio.sock").string();
        session->audio = std::make_shared<PacketQueue>();
    }
    // The key reaches the engine through a pipe only it inherits, never its command line.
    auto const target = rtmp_publish_target(address);
    auto options = engine_options_pipe(target.options);
    // A failed pipe is turned into a failed launch, so both go through the same clean-up below.
    auto engine = options ? EngineProcess::launch({media_engine_path(FFMPEG),
                                                   build_rtmp_session_args(target.connect_url, audio_input),
                                                   {options->get()}})
                          : Result<EngineProcess>(options.error());
    if (!engine) {
        std::error_code ignored;
        if (!session->folder.empty()) std::filesystem::remove_all(session->folder, ignored);
        // The engine's message may quote its address, so the full address and the key are masked
        // before it is shown.
        auto const secrets = rtmp_secrets(args.server_url, key);
        return Error::io("The broadcast could not start: " + hide_secrets(engine.error().message, secrets));
    }
    options->reset();  // the engine holds its own copy
    session->engine = std::make_shared<EngineProcess>(std::move(*engine));
    try {
        std::thread(video_writer, session->engine, session->video).detach();
        if (session->audio) {
            std::thread(audio_forwarder, std::move(listener), session->engine->pid(), session->audio,
                        session->folder)
                .detach();
        }
        // The weak pointer lets the session be destroyed while its watcher sleeps. The registry is
        // kept alive by self, which requires it to be owned by a shared_ptr.
        std::thread([self = shared_from_this(), id = args.session_id, weak = std::weak_ptr(session)] {
            self->watch(id, weak);
        }).detach();
    } catch (std::system_error const& error) {
        // A session needs all its threads: without them it ends at once.
        session->video->close();
        if (session->audio) session->audio->close();
        session->engine->stop(std::chrono::milliseconds(0));
        return Error::io(error.what());
    }
    m_sessions.emplace(args.session_id, std::move(session));
    return {};
}

void RtmpSessionRegistry::watch(std::string session_id, std::weak_ptr<RtmpSession> watched) {
    name_current_thread("rtmp-watcher");
    while (true) {
        std::this_thread::sleep_for(WATCH_EVERY);
        std::lock_guard lock(m_mutex);
        auto found = m_sessions.find(session_id);
        auto session = watched.lock();
        // The id alone is not enough: after a stop and a new start it belongs to another session,
        // which this watcher must leave alone.
        if (!session || found == m_sessions.end() || found->second != session) return;
        if (!session->engine->running()) {
            m_sessions.erase(found);
            return;
        }
    }
}

Result<void> RtmpSessionRegistry::send(std::string const& session_id, std::string_view data_base64,
                                       bool audio) {
    // Held through decoding and queueing, but neither waits for the engine, so other commands are
    // not held up by a slow stream.
    std::lock_guard lock(m_mutex);
    auto found = m_sessions.find(session_id);
    if (found == m_sessions.end()) return Error::not_found(rtmp_errors::no_session());
    auto const& session = *found->second;
    if (audio && !session.audio) return Error::invalid(rtmp_errors::no_audio_input());
    auto packet = base64_decode(data_base64);
    if (!packet) {
        return Error::invalid(audio ? rtmp_errors::invalid_audio_packet(packet.error().message)
                                    : rtmp_errors::invalid_packet(packet.error().message));
    }
    if (packet->size() > RTMP_MAX_PACKET_BYTES)
        return Error::invalid(audio ? rtmp_errors::audio_packet_too_large()
                                    : rtmp_errors::packet_too_large());
    switch ((audio ? session.audio : session.video)->offer(std::move(*packet))) {
        case QueueOffer::Accepted:
            return {};
        case QueueOffer::Full:
            return Error::busy(audio ? rtmp_errors::audio_falling_behind() : rtmp_errors::falling_behind());
        // The thread has ended but the watcher has not yet dropped the session; after that the
        // answer is no_session().
        case QueueOffer::Gone:
            break;
    }
    return Error::io(audio ? rtmp_errors::audio_stopped() : rtmp_errors::stream_stopped());
}

Result<void> RtmpSessionRegistry::stop(std::string const& session_id) {
    std::shared_ptr<RtmpSession> session;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_sessions.find(session_id);
        // Stopping an unknown or already ended session succeeds, so a repeated stop does no harm.
        if (found == m_sessions.end()) return {};
        session = std::move(found->second);
        // The entry goes before the wait, which runs without the lock: other sessions carry on,
        // and the same id can be started again while the old engine is still finishing.
        m_sessions.erase(found);
    }
    // The writer writes what is queued and closes the engine's input; the forwarder ends
    // once its queue is empty.
    session->video->close();
    if (session->audio) session->audio->close();
    auto const deadline = std::chrono::steady_clock::now() + RTMP_STOP_LIMIT;
    while (session->engine->running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The time is up: the engine gets no further grace, and the caller learns that the
            // stream did not end by itself.
            session->engine->stop(std::chrono::milliseconds(0));
            return Error::io(rtmp_errors::did_not_stop());
        }
        std::this_thread::sleep_for(STOP_POLL);
    }
    return {};
}

std::vector<RtmpSessionStatus> RtmpSessionRegistry::status() const {
    std::lock_guard lock(m_mutex);
    std::vector<RtmpSessionStatus> listed;
    // Being in the map is what counts as active, and the address is the masked one made at the
    // start.
    for (auto const& [id, session] : m_sessions)
        listed.push_back({.id = id, .active = true, .url = session->shown_url});
    return listed;
}

std::size_t RtmpSessionRegistry::size() const {
    std::lock_guard lock(m_mutex);
    return m_sessions.size();
}

}  // namespace qv
