// The feed's engine connects to two Unix sockets of the feed's private folder, one per
// stream; each stream's thread reads that connection in pieces of at most 8 KiB and writes
// every piece to each lease's consumer without blocking (a consumer that falls more than
// 512 KiB behind is disconnected, so one stalled job never holds the others).
#include "engine_jobs/program_audio_feed.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/system_error_text.hpp"
#include "engine_jobs/audio_devices.hpp"
#include "engine_jobs/local_socket.hpp"
#include "engine_jobs/program_audio_errors.hpp"
#include "media_engine/engine_process.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

namespace detail {

// One lease's end of a stream. It starts with a listener and no client, swaps the listener for a
// client on the first connection, and ends with neither once the consumer is dropped or the stream
// ends.
struct FeedLeaseSlot {
    std::filesystem::path path;
    FileDescriptor listener;  // until its one consumer has connected
    FileDescriptor client;
    // Bytes the consumer's socket has not taken yet, oldest first. They go out only when the next
    // piece arrives, because nothing polls the client for room.
    std::string pending;
    std::shared_ptr<ConsumerArrival> arrival = std::make_shared<ConsumerArrival>();
    bool fed = false;  // the consumer has had its first bytes
};

// One encoded stream of the engine and its readers. The engine's single connection is copied to
// every slot that has a client.
struct StreamPump {
    std::mutex mutex;  // guards `slots` and each slot's descriptors and pending bytes
    std::vector<std::shared_ptr<FeedLeaseSlot>> slots;
    FileDescriptor ingest;  // the engine's connection; the pump thread's alone once started
    std::thread thread;
};

// One running engine with its two streams, shared by all leases on the same device. The pump
// threads refer to it by plain reference, so stop_feed must join them before the last owner lets
// go.
struct ProgramAudioFeed {
    std::string device;
    std::filesystem::path folder;
    StreamPump aac;
    StreamPump pcm;
    // Cleared when either pump loop ends, which is enough to make the whole feed unhealthy; the
    // other loop goes on until `stopping` is set.
    std::atomic<bool> alive{true};
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> next_lease{0};
    std::uint32_t users = 0;  // under the registry mutex

    std::mutex engine_mutex;  // guards `engine` and `stopped`
    std::optional<EngineProcess> engine;
    bool stopped = false;

    StreamPump& pump(AudioStream stream) { return stream == AudioStream::Pcm ? pcm : aac; }
};

}  // namespace detail

namespace {

using detail::FeedLeaseSlot;
using detail::ProgramAudioFeed;
using detail::StreamPump;

constexpr std::size_t PIECE_BYTES = 8192;
// Also the longest wait before a quiet loop notices `stopping` or a newly added lease, since
// neither wakes the poll.
constexpr std::chrono::milliseconds PUMP_WAIT{20};
constexpr std::chrono::milliseconds ENGINE_STOP_GRACE{300};

std::mutex g_start_mutex;     // serialises starts; taken before the registry mutex
std::mutex g_registry_mutex;  // guards g_feed and every feed's `users`
std::shared_ptr<ProgramAudioFeed> g_feed;

// Appends the piece and sends what it can; false when the consumer must be dropped.
bool write_client(FeedLeaseSlot& slot, char const* piece, std::size_t size) {
    // New bytes join behind the old ones before anything is sent, so the stream stays in order.
    // With 1,000 bytes pending, a piece of 8,192 and a socket that takes 5,000, the 4,192 left
    // over wait for the next call.
    slot.pending.append(piece, size);
    std::size_t sent = 0;
    while (sent < slot.pending.size()) {
        // Without MSG_NOSIGNAL, a consumer that has closed its end would raise SIGPIPE, which ends
        // the process by default; here it is an ordinary error that drops this one client.
        ssize_t const n = ::send(slot.client.get(), slot.pending.data() + sent, slot.pending.size() - sent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        return false;
    }
    slot.pending.erase(0, sent);
    // Checked after sending, so only what the socket refused counts. The PCM stream runs at 16,000
    // samples of 2 bytes, 32,000 bytes a second, so 512 KiB is about 16 seconds of sound.
    return slot.pending.size() <= FEED_CLIENT_BACKLOG_BYTES;
}

// One round polls the engine's connection and the listeners still waiting, accepts new consumers,
// then reads one piece and hands it to each client. A round with no sound still accepts consumers,
// and they are accepted before the read so that they get that same piece.
void pump_loop(ProgramAudioFeed& feed, StreamPump& pump, char const* name) {
    name_current_thread(name);
    std::vector<char> piece(PIECE_BYTES);
    while (!feed.stopping.load()) {
        // A snapshot keeps each slot's descriptors open while they are polled, even when its
        // lease is dropped meanwhile.
        std::vector<std::shared_ptr<FeedLeaseSlot>> waiting;
        // Entry 0 is the engine's connection, so `waiting[i]` belongs to `polls[i + 1]`; both
        // lists must grow together.
        std::vector<pollfd> polls{{pump.ingest.get(), POLLIN, 0}};
        {
            std::lock_guard lock(pump.mutex);
            for (auto const& slot : pump.slots) {
                if (slot->listener) {
                    waiting.push_back(slot);
                    polls.push_back({slot->listener.get(), POLLIN, 0});
                }
            }
        }
        // Polled without the mutex, so leases can be added and released while the loop sleeps.
        int const ready = ::poll(polls.data(), polls.size(), static_cast<int>(PUMP_WAIT.count()));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            if ((polls[i + 1].revents & POLLIN) == 0) continue;
            auto client = accept_one(waiting[i]->listener.get(), std::nullopt);
            if (!client) continue;
            std::lock_guard lock(pump.mutex);
            waiting[i]->client = std::move(client);
            // One consumer per lease: later connections are refused.
            waiting[i]->listener.reset();
        }
        // A hang-up or error also leads to the read: bytes still buffered are taken first, and the
        // end then shows as a result of 0 or a failure, which ends the loop.
        if ((polls[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t const n = ::read(pump.ingest.get(), piece.data(), piece.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        auto const read_at = std::chrono::steady_clock::now();
        std::lock_guard lock(pump.mutex);
        for (auto const& slot : pump.slots) {
            // A lease without a client misses this piece for good. Nothing is kept for it, so a
            // late consumer starts with the current sound.
            if (!slot->client) continue;
            // The consumer's sound begins with the first bytes it gets, not when it connected:
            // the engine hands its sound over in pieces some milliseconds apart.
            if (!slot->fed) {
                slot->fed = true;
                // The AAC stream's start is set earlier by the fixed AAC_SOUND_DELAY, while PCM
                // uses the read time itself. The time is taken once per piece, before any sending,
                // so consumers first fed by the same piece get the same start.
                slot->arrival->arrived(&pump == &feed.aac ? read_at - AAC_SOUND_DELAY : read_at);
            }
            if (!write_client(*slot, piece.data(), static_cast<std::size_t>(n))) {
                // The slot stays in the list without a listener, so this lease cannot be connected
                // to again; its consumer needs a new lease.
                slot->client.reset();
                slot->pending.clear();
            }
        }
    }
    // The feed cannot serve any more: consumers see the end, and the next request starts anew.
    feed.alive.store(false);
    pump.ingest.reset();
    std::lock_guard lock(pump.mutex);
    for (auto const& slot : pump.slots) {
        slot->client.reset();
        slot->listener.reset();
        slot->pending.clear();
        // Wakes anyone still waiting for a first sound that cannot come now. A start time already
        // recorded is kept.
        slot->arrival->closed();
    }
}

// Ends a feed once; later or simultaneous calls return at the first check, without waiting for the
// first call to finish. It can block for the engine's stop and two joins, so it is called without
// the registry mutex.
void stop_feed(std::shared_ptr<ProgramAudioFeed> const& feed) {
    {
        std::lock_guard lock(feed->engine_mutex);
        if (feed->stopped) return;
        feed->stopped = true;
    }
    // Set before the engine is stopped, so the loops also end if the engine's connections stay
    // open.
    feed->stopping.store(true);
    {
        std::lock_guard lock(feed->engine_mutex);
        if (feed->engine) feed->engine->stop(ENGINE_STOP_GRACE);
    }
    for (auto* pump : {&feed->aac, &feed->pcm}) {
        // A thread is not joinable when the start failed before creating it, and a thread cannot
        // join itself.
        if (pump->thread.joinable() && pump->thread.get_id() != std::this_thread::get_id())
            pump->thread.join();
    }
    std::error_code ignored;
    std::filesystem::remove_all(feed->folder, ignored);
}

// Takes the engine mutex, in places while the registry mutex is held. That order must stay: code
// holding an engine mutex must not take the registry mutex.
bool feed_healthy(ProgramAudioFeed& feed) {
    if (!feed.alive.load()) return false;
    std::lock_guard lock(feed.engine_mutex);
    return !feed.stopped && feed.engine && feed.engine->running();
}

// Both outputs map the same first audio stream of one input, so the device is opened once for
// both. Options apply to the output address that follows them, so each group must stay directly
// before its own socket.
std::vector<std::string> feed_arguments(std::vector<std::string> input, std::filesystem::path const& folder) {
    std::vector<std::string> args{"-hide_banner", "-nostdin", "-loglevel", "error"};
    args.insert(args.end(), input.begin(), input.end());
    // Each output carries its own options; -flush_packets hands every packet on at once.
    for (char const* item : {"-map", "0:a:0", "-c:a", "aac", "-ar", "48000", "-ac", "2", "-b:a", "128k",
                             "-flush_packets", "1", "-f", "adts"}) {
        args.push_back(item);
    }
    args.push_back("unix:" + (folder / "aac.sock").string());
    for (char const* item : {"-map", "0:a:0", "-c:a", "pcm_s16le", "-ar", "16000", "-ac", "1",
                             "-flush_packets", "1", "-f", "s16le"}) {
        args.push_back(item);
    }
    args.push_back("unix:" + (folder / "pcm.sock").string());
    return args;
}

// Makes the folder, listens on both sockets, launches the engine, and waits until it has connected
// to both before starting the pumps. The returned feed has no users and is not registered; the
// caller does both.
Result<std::shared_ptr<ProgramAudioFeed>> start_feed(std::string const& device,
                                                     std::vector<std::string> input) {
    auto feed = std::make_shared<ProgramAudioFeed>();
    feed->device = device;
    feed->folder = TRY(make_private_folder());
    // Removes the folder on every failure below; the engine handle stops the engine.
    struct Cleanup {
        std::shared_ptr<ProgramAudioFeed> feed;
        bool armed = true;
        ~Cleanup() {
            if (armed) stop_feed(feed);
        }
    } cleanup{feed};

    // Both sockets must be listening before the launch, since the engine connects to them as soon
    // as it opens its outputs.
    auto aac_listener = TRY(listen_at(feed->folder / "aac.sock"));
    auto pcm_listener = TRY(listen_at(feed->folder / "pcm.sock"));
    auto engine =
        EngineProcess::launch({media_engine_path(FFMPEG), feed_arguments(std::move(input), feed->folder)});
    if (!engine) return Error::io(program_audio_errors::could_not_start(engine.error().message));
    pid_t const pid = engine->pid();
    {
        std::lock_guard lock(feed->engine_mutex);
        feed->engine.emplace(std::move(*engine));
    }

    auto const deadline = std::chrono::steady_clock::now() + FEED_START_LIMIT;
    while (!feed->aac.ingest || !feed->pcm.ingest) {
        pollfd polls[] = {{aac_listener.get(), POLLIN, 0}, {pcm_listener.get(), POLLIN, 0}};
        ::poll(polls, 2, 10);
        // Only the launched engine's pid is accepted; another process is disconnected and the wait
        // goes on.
        if (!feed->aac.ingest && (polls[0].revents & POLLIN) != 0)
            feed->aac.ingest = accept_one(aac_listener.get(), pid);
        if (!feed->pcm.ingest && (polls[1].revents & POLLIN) != 0)
            feed->pcm.ingest = accept_one(pcm_listener.get(), pid);
        if (feed->aac.ingest && feed->pcm.ingest) break;
        // Looked at only after both accepts, so a connection that arrives in the last round before
        // the deadline still counts.
        bool running = false;
        {
            std::lock_guard lock(feed->engine_mutex);
            running = feed->engine->running();
        }
        if (!running || std::chrono::steady_clock::now() >= deadline) {
            std::string suffix;
            {
                std::lock_guard lock(feed->engine_mutex);
                feed->engine->stop(ENGINE_STOP_GRACE);
                suffix = engine_error_suffix(*feed->engine->errors());
            }
            return Error::io(program_audio_errors::input_did_not_open(device, suffix));
        }
    }
    std::error_code ignored;
    // Removing the names does not touch the connections already made; it only keeps anything else
    // from connecting by path.
    std::filesystem::remove(feed->folder / "aac.sock", ignored);
    std::filesystem::remove(feed->folder / "pcm.sock", ignored);
    // A shared pointer inside the thread would make the feed own a thread that owns the feed, so
    // the loops get a plain reference instead.
    ProgramAudioFeed& record = *feed;
    feed->aac.thread = std::thread([&record] { pump_loop(record, record.aac, "audio-feed-aac"); });
    feed->pcm.thread = std::thread([&record] { pump_loop(record, record.pcm, "audio-feed-pcm"); });
    // Disarmed only once both threads exist, so a failure to create the second still stops and
    // joins the first.
    cleanup.armed = false;
    return feed;
}

// Gives one user back to the feed that the lease joined; the last user stops it.
void release_user(std::shared_ptr<ProgramAudioFeed> const& feed) {
    bool last = false;
    {
        std::lock_guard lock(g_registry_mutex);
        if (feed->users > 0) --feed->users;
        last = feed->users == 0;
        // A feed that was already replaced or taken out must not clear its successor, so the
        // registration goes only if it is still this feed.
        if (last && g_feed == feed) g_feed.reset();
    }
    if (last) stop_feed(feed);
}

}  // namespace

// Answers the time of the first sound, or none when the limit passes or the stream closes first.
// given_up() tells those two apart: it is true only for a close without sound.
std::optional<ConsumerArrival::TimePoint> ConsumerArrival::wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, limit, [this] { return m_at.has_value() || m_closed; });
    return m_at;
}

bool ConsumerArrival::given_up() const {
    std::lock_guard lock(m_mutex);
    return m_closed && !m_at;
}

void ConsumerArrival::arrived(TimePoint at) {
    {
        std::lock_guard lock(m_mutex);
        // The first time stands; a later call cannot move a clock that a waiter may already be
        // using.
        if (!m_at) m_at = at;
    }
    m_changed.notify_all();
}

void ConsumerArrival::closed() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

// The record is shared, so a job may keep it after the lease is gone. An empty lease answers null.
std::shared_ptr<ConsumerArrival const> ProgramAudioLease::arrival() const {
    return m_slot ? m_slot->arrival : nullptr;
}

ProgramAudioLease& ProgramAudioLease::operator=(ProgramAudioLease&& other) noexcept {
    if (this != &other) {
        // The old lease is given back before the new one moves in, which may stop its feed. Moving
        // leaves the other lease without a feed, so its destructor does nothing.
        release();
        m_feed = std::move(other.m_feed);
        m_slot = std::move(other.m_slot);
        m_stream = other.m_stream;
    }
    return *this;
}

ProgramAudioLease::~ProgramAudioLease() { release(); }

std::filesystem::path const& ProgramAudioLease::socket_path() const {
    static std::filesystem::path const none;
    return m_slot ? m_slot->path : none;
}

// Does nothing on an empty or moved-from lease. Giving back the last user stops the engine and
// waits for its threads, so this call can take a while.
void ProgramAudioLease::release() {
    if (!m_feed) return;
    auto& pump = m_feed->pump(m_stream);
    {
        std::lock_guard lock(pump.mutex);
        std::erase(pump.slots, m_slot);
        // The consumer sees the end now, whether or not the pump still holds the slot.
        m_slot->client.reset();
        m_slot->listener.reset();
    }
    m_slot->arrival->closed();
    std::error_code ignored;
    std::filesystem::remove(m_slot->path, ignored);
    m_slot.reset();
    // The member is cleared before the user is given back, so a second release cannot count down
    // twice.
    release_user(std::exchange(m_feed, nullptr));
}

// Joins the running feed or starts one, then adds a lease with its own socket to the chosen
// stream.
Result<ProgramAudioLease> ensure_program_audio_feed(std::string const& device, AudioStream stream) {
    std::shared_ptr<ProgramAudioFeed> feed;
    {
        // Held through the whole engine start, so of two simultaneous requests for one device the
        // second waits and then joins the first one's feed. The registry mutex stays free
        // meanwhile for releases and diagnostics.
        std::lock_guard start(g_start_mutex);
        std::shared_ptr<ProgramAudioFeed> replaced;
        {
            std::lock_guard lock(g_registry_mutex);
            if (g_feed) {
                bool const healthy = feed_healthy(*g_feed);
                if (healthy && g_feed->device == device) {
                    ++g_feed->users;
                    feed = g_feed;
                } else if (healthy && g_feed->users > 0) {
                    // One input runs at a time. With two users on "A", a request for "B" is
                    // refused; with none, or once the engine has ended, "A" is replaced. Leases on
                    // an ended feed keep it until they release it.
                    return Error::busy(program_audio_errors::input_in_use(g_feed->device));
                } else {
                    replaced = std::exchange(g_feed, nullptr);
                }
            }
        }
        if (replaced) stop_feed(replaced);
        if (!feed) {
            auto input = audio_input_arguments(device);
            if (!input) return Error::invalid(program_audio_errors::unknown_input(device));
            feed = TRY(start_feed(device, std::move(*input)));
            std::lock_guard lock(g_registry_mutex);
            feed->users = 1;
            g_feed = feed;
        }
    }

    auto slot = std::make_shared<FeedLeaseSlot>();
    slot->path = feed->folder / ("lease-" + std::to_string(feed->next_lease.fetch_add(1)) + ".sock");
    auto listener = listen_at(slot->path);
    if (!listener) {
        // The user was counted before the socket was made, so this failure must give it back, or
        // the feed would never stop.
        release_user(feed);
        return Error::io(program_audio_errors::lease_socket(listener.error().message));
    }
    slot->listener = std::move(*listener);
    {
        auto& pump = feed->pump(stream);
        std::lock_guard lock(pump.mutex);
        // The socket is already listening, so a consumer may connect at once; the connection waits
        // in the backlog until the pump's next round.
        pump.slots.push_back(slot);
    }
    return ProgramAudioLease(std::move(feed), std::move(slot), stream);
}

// Connects as the lease's one consumer. Unlike the pump's end, this socket blocks, so a read waits
// for sound. An empty lease has an empty path and is answered with an error.
Result<FileDescriptor> connect_pcm_feed(ProgramAudioLease const& lease) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto const text = lease.socket_path().string();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        return Error::io(program_audio_errors::lease_socket(system_error_text(ENOENT)));
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket ||
        ::connect(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
        return Error::io(program_audio_errors::lease_socket(system_error_text(errno)));
    }
    return socket;
}

// A snapshot for display; without a registered feed it keeps its defaults. The registry mutex is
// taken before the engine mutex, as in ensure_program_audio_feed.
ProgramAudioDiagnostics program_audio_diagnostics() {
    std::lock_guard lock(g_registry_mutex);
    ProgramAudioDiagnostics out;
    if (!g_feed) return out;
    out.registered = true;
    out.alive = g_feed->alive.load();
    out.users = g_feed->users;
    out.device = g_feed->device;
    std::lock_guard engine(g_feed->engine_mutex);
    if (g_feed->engine) {
        out.engine_running = !g_feed->stopped && g_feed->engine->running();
        out.error_tail = g_feed->engine->error_tail().value_or("");
        out.engine_pid = g_feed->engine->pid();
        if (!out.engine_running) {
            // Already reaped by running(): the wait answers at once.
            auto exited = g_feed->engine->wait(std::chrono::milliseconds(0));
            // Busy means the engine has not exited yet, as can be while it is being stopped, so it
            // is not reported as an error.
            if (exited)
                out.engine_exit = describe_engine_exit(*exited);
            else if (exited.error().kind != ErrorKind::Busy)
                out.engine_status_error = exited.error().message;
        }
    }
    return out;
}

// Stops the feed even while leases use it: their consumers see the end. Those leases still count
// down their own feed later, where the second stop does nothing.
void stop_program_audio_feed() {
    std::shared_ptr<ProgramAudioFeed> feed;
    {
        std::lock_guard lock(g_registry_mutex);
        feed = std::exchange(g_feed, nullptr);
    }
    if (feed) stop_feed(feed);
}

}  // namespace qv
