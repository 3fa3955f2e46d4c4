/*
 * Ties the remote control's parts together: it loads the saved devices, turns core changes into
 * numbered frames for the sessions, and keeps connections, pairing display and settings. A change
 * arrives through the event bus listener or a direct publish, gets its revision, is stripped of
 * local paths, serialised once and broadcast. While the fan-out thread runs, that work passes
 * through a bounded queue; otherwise the publishing thread does it. Saves go through one function
 * per file, each serialised by its own mutex. Locks are scoped tightly because several methods
 * call others that lock again.
 */
#include "remote/mod/remote_hub.hpp"

#include <pthread.h>

#include <utility>

#include "events/app_log.hpp"
#include "events/event_names.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_files.hpp"
#include "remote/mod/remote_payloads.hpp"

namespace qv {

// Only the companion folder is free to choose; the other four paths are fixed names inside
// data_dir.
RemotePaths RemotePaths::in(std::filesystem::path const& data_dir, std::filesystem::path companion_dir) {
    return {.companion_dir = std::move(companion_dir),
            .devices_path = data_dir / "remote_devices.json",
            .port_path = data_dir / "remote_port.txt",
            .prefs_path = data_dir / "remote_prefs.json",
            .tls_path = data_dir / "remote_tls.json"};
}

// The store and the lease take m_clock, not the parameter, which has been moved from by then. This
// relies on m_clock being declared before both in the class.
RemoteHub::RemoteHub(RemotePaths paths, std::shared_ptr<RemoteClock const> clock)
    : m_paths(std::move(paths)), m_clock(std::move(clock)), m_store(m_clock), m_lease(m_clock) {}

RemoteHub::~RemoteHub() {
    // The subscription ends first, so the core's events stop coming in before the queue is
    // drained. The thread must then be joined, because destroying a joinable std::thread ends the
    // process.
    m_core_events.reset();
    stop_fanout();
}

std::shared_ptr<RemoteHub> RemoteHub::load(RemotePaths paths, std::shared_ptr<RemoteClock const> clock,
                                           std::vector<std::string>* notices) {
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<RemoteHub> hub(new RemoteHub(std::move(paths), std::move(clock)));
    auto loaded =
        load_remote_files(hub->m_paths.devices_path, hub->m_paths.prefs_path, hub->m_clock->now_secs());
    for (auto& device : loaded.devices) hub->m_store.insert_device(std::move(device));
    hub->m_auto_revoke_hours = loaded.auto_revoke_hours;
    hub->m_devices_file_blocked = loaded.devices_file_blocked;
    if (notices != nullptr) {
        for (auto& notice : loaded.notices) notices->push_back(std::move(notice));
    }
    hub->m_store.set_refusal_listener([](PairingRefusal const& refusal) {
        append_app_log(remote_errors::pairing_refused_line(refusal.address,
                                                           refusal.limit == PairingLimit::AllAddresses));
    });
    // The listener runs on the emitting thread, right after the core's change, so
    // the order of the core's changes is the order of the revisions.
    RemoteHub* self = hub.get();
    // Subscribing comes last, when the store and settings are filled. The listener holds a plain
    // pointer: a shared one would keep the hub alive, and the destructor that ends the
    // subscription would not run.
    hub->m_core_events = event_bus().subscribe(
        [self](std::string_view name, Json const& payload) { self->on_core_event(name, payload); });
    return hub;
}

// Expects an object with a known "kind"; anything else is ignored without a log line. A "source"
// that is not a string counts as none, and a missing "payload" becomes an empty object.
void RemoteHub::on_core_event(std::string_view name, Json const& payload) {
    if (name != events::REMOTE_PUBLISH || !payload.is_object()) return;
    auto kind_it = payload.find("kind");
    if (kind_it == payload.end() || !kind_it->is_string()) return;
    auto kind = remote_event_kind_from_name(kind_it->get_ref<std::string const&>());
    if (!kind) return;
    std::optional<std::string> source;
    if (auto source_it = payload.find("source"); source_it != payload.end() && source_it->is_string()) {
        source = source_it->get<std::string>();
    }
    auto payload_it = payload.find("payload");
    publish_remote_change(*kind, payload_it == payload.end() ? Json::object() : *payload_it,
                          std::move(source));
}

std::uint64_t RemoteHub::publish_remote_change(RemoteEventKind kind, Json payload,
                                               std::optional<std::string> source_device_id) {
    {
        // Numbering and queueing share one hold of the mutex. Otherwise two publishers could take
        // 7 and 8 and queue them as 8, 7.
        std::lock_guard lock(m_fanout_mutex);
        if (m_fanout_running) {
            auto const revision = m_revision.fetch_add(1) + 1;
            queue_for_fanout({kind, revision, std::move(payload), std::move(source_device_id), std::nullopt});
            return revision;
        }
    }
    // What does not depend on the revision is done before the bus's lock.
    sanitize_event_payload(kind, payload);
    std::uint64_t revision = 0;
    // The first callable builds the frame from the revision that the second one sets, so the
    // number has to be taken before the frame is built. The builder moves the payload and source
    // out and can therefore run only once.
    m_events.send_with(
        [&] {
            RemoteEvent event{.kind = kind,
                              .revision = revision,
                              .timestamp = m_clock->now_millis(),
                              .source_device_id = std::move(source_device_id),
                              .target_device_id = std::nullopt,
                              .payload = std::move(payload)};
            return std::make_shared<RemoteFrame const>(
                RemoteFrame{kind, revision, std::nullopt, serialize_remote_event(event)});
        },
        [&] { revision = m_revision.fetch_add(1) + 1; });
    return revision;
}

// The given revision goes out as it is: with the counter at 41, an event published with 41 leaves
// it at 41. While the fan-out runs, the event joins the same queue as the numbered changes and so
// keeps its place among them.
void RemoteHub::publish_remote_event(RemoteEventKind kind, Json payload,
                                     std::optional<std::string> source_device_id,
                                     std::optional<std::string> target_device_id, std::uint64_t revision) {
    {
        std::lock_guard lock(m_fanout_mutex);
        if (m_fanout_running) {
            queue_for_fanout({kind, revision, std::move(payload), std::move(source_device_id),
                              std::move(target_device_id)});
            return;
        }
    }
    hand_over({kind, revision, std::move(payload), std::move(source_device_id), std::move(target_device_id)});
}

// The caller holds m_fanout_mutex. With 512 events waiting, the next one pushes out the front, so
// the queue stays at 512 and m_fanout_dropped grows by one. Dropped revisions are not reused;
// subscribers see a gap.
void RemoteHub::queue_for_fanout(PendingEvent event) {
    if (m_fanout_queue.size() >= FANOUT_QUEUE_LIMIT) {
        m_fanout_queue.pop_front();
        ++m_fanout_dropped;
    }
    m_fanout_queue.push_back(std::move(event));
    m_fanout_wake.notify_one();
}

// Runs without m_fanout_mutex. The payload is cleaned before it is serialised, since the text is
// what sessions send. The timestamp is the moment of hand-over, which for a queued event is later
// than its publish.
void RemoteHub::hand_over(PendingEvent pending) {
    sanitize_event_payload(pending.kind, pending.payload);
    RemoteEvent event{.kind = pending.kind,
                      .revision = pending.revision,
                      .timestamp = m_clock->now_millis(),
                      .source_device_id = std::move(pending.source_device_id),
                      .target_device_id = pending.target_device_id,
                      .payload = std::move(pending.payload)};
    m_events.send(std::make_shared<RemoteFrame const>(RemoteFrame{
        pending.kind, pending.revision, std::move(pending.target_device_id), serialize_remote_event(event)}));
}

// The running flag is set under the same mutex that publishers check, so from here on they queue.
// The new thread waits for that mutex before it looks at the queue. Assigning m_fanout_thread is
// allowed because an earlier run was joined by stop_fanout under the lifecycle mutex.
void RemoteHub::start_fanout() {
    std::lock_guard lifecycle(m_fanout_lifecycle_mutex);
    std::lock_guard lock(m_fanout_mutex);
    if (m_fanout_running) return;
    m_fanout_running = true;
    m_fanout_stopping = false;
    m_fanout_thread = std::thread([this] { run_fanout(); });
}

void RemoteHub::stop_fanout() {
    std::lock_guard lifecycle(m_fanout_lifecycle_mutex);
    {
        // Released before the join, because the thread needs this mutex to finish. The lifecycle
        // mutex stays held, so a start cannot replace the thread while it is still being joined.
        // Calling this from the fan-out thread itself would make it wait for itself.
        std::lock_guard lock(m_fanout_mutex);
        if (!m_fanout_running) return;
        m_fanout_stopping = true;
        m_fanout_wake.notify_one();
    }
    m_fanout_thread.join();
}

void RemoteHub::run_fanout() {
    ::pthread_setname_np(::pthread_self(), "remote-fanout");
    std::unique_lock lock(m_fanout_mutex);
    for (;;) {
        // Stopping alone does not end the loop: events still queued are taken first, and those
        // published meanwhile are queued as well. Only an empty queue after a wake means it is
        // time to leave.
        m_fanout_wake.wait(lock, [this] { return m_fanout_stopping || !m_fanout_queue.empty(); });
        if (m_fanout_queue.empty()) {
            // Stopping with nothing left: later publishes hand over at once, in order after these.
            m_fanout_running = false;
            return;
        }
        // The whole queue is taken in one step, so publishers wait for a move and not for the
        // serialising. The explicit clear gives the moved-from deque a known empty state.
        auto batch = std::move(m_fanout_queue);
        m_fanout_queue.clear();
        auto const dropped = std::exchange(m_fanout_dropped, 0);
        lock.unlock();
        if (dropped > 0) {
            append_app_log(remote_errors::fanout_dropped_line(dropped));
            // What the phones hold now misses those changes: each rebuilds from a snapshot.
            m_events.report_lost(dropped);
        }
        for (auto& pending : batch) hand_over(std::move(pending));
        lock.lock();
    }
}

EventReceiver RemoteHub::subscribe_events(std::function<void()> wake) {
    return m_events.subscribe(std::move(wake));
}

// Reads the lease at the time of the call, so it belongs after the acquire or release it reports.
void RemoteHub::publish_controller_changed() {
    publish_remote_change(RemoteEventKind::ControllerChanged,
                          json::to_value(ControllerChangedPayload{controller_state(lease_snapshot())}),
                          std::nullopt);
}

// Counts sessions per device. A second session raises open_sessions from 1 to 2 and moves
// last_seen_at, while connected_at and the name stay those of the first.
void RemoteHub::register_connection(std::string_view device_id, std::string_view device_name) {
    auto const now = m_clock->now_secs();
    std::lock_guard lock(m_connections_mutex);
    auto it = m_connections.find(device_id);
    if (it != m_connections.end()) {
        ++it->second.open_sessions;
        it->second.last_seen_at = now;
        return;
    }
    m_connections.emplace(std::string(device_id),
                          ConnectedDevice{std::string(device_id), std::string(device_name), now, now, 1});
}

// With two sessions open, the first call lowers the count to 1 and answers false; the second
// erases the entry and answers true. An unknown device also answers true, which covers sessions
// that end after clear_connections.
bool RemoteHub::unregister_connection(std::string_view device_id) {
    std::lock_guard lock(m_connections_mutex);
    auto it = m_connections.find(device_id);
    if (it == m_connections.end()) return true;
    if (it->second.open_sessions >= 2) {
        --it->second.open_sessions;
        return false;
    }
    m_connections.erase(it);
    return true;
}

void RemoteHub::clear_connections() {
    std::lock_guard lock(m_connections_mutex);
    m_connections.clear();
}

std::vector<ConnectedDevice> RemoteHub::list_connections() const {
    std::lock_guard lock(m_connections_mutex);
    std::vector<ConnectedDevice> out;
    out.reserve(m_connections.size());
    // Copies in the map's order, by device id, so callers work on the list without the lock.
    for (auto const& [id, connection] : m_connections) out.push_back(connection);
    return out;
}

void RemoteHub::send_device_disconnect(std::string_view device_id) {
    m_disconnects.send(std::make_shared<std::string const>(device_id));
}

DisconnectReceiver RemoteHub::subscribe_disconnects(std::function<void()> wake) {
    return m_disconnects.subscribe(std::move(wake));
}

void RemoteHub::send_shutdown() { m_shutdown.send(std::make_shared<StopSignal const>()); }

ShutdownReceiver RemoteHub::subscribe_shutdown(std::function<void()> wake) {
    return m_shutdown.subscribe(std::move(wake));
}

std::size_t RemoteHub::revoke_all_devices() {
    std::vector<std::string> ids;
    // The ids are collected first because the store no longer has them after revoke_all. Revoking
    // then precedes both the save and the disconnects, so the saved list is the emptied one and a
    // session that is told to end finds its device already gone.
    for (auto const& device : m_store.list_devices()) ids.push_back(device.id);
    auto const count = m_store.revoke_all();
    (void)save_devices();
    // More ids than the channel holds make a session lag; it then asks the store,
    // which no longer knows its device, so every session still ends.
    for (auto const& id : ids) send_device_disconnect(id);
    clear_connections();
    // Phones hear of a controller change only when somebody held the lease.
    if (auto holder = lease_holder_id()) {
        release_lease(*holder);
        publish_controller_changed();
    }
    return count;
}

Result<std::string> RemoteHub::current_pairing_code() {
    {
        // The display is copied out so that its lock is free again before the store is asked. A
        // code expiring at 1000 is still shown at 999 but replaced at 1000.
        std::optional<PairingDisplay> shown;
        {
            std::lock_guard lock(m_display_mutex);
            if (m_pairing_display && !m_pairing_display->code.empty() &&
                m_pairing_display->expires_at > m_clock->now_secs())
                shown = m_pairing_display;
        }
        // A code pairs one phone: once used, the next phone needs a fresh one at once, not
        // after the half hour. The used code stays known, so it still answers "used".
        if (shown && !m_store.pairing_code_used(shown->code_hash)) return shown->code;
    }
    // Generated without the display's lock: two callers may both make a code; the
    // display ends with the later one.
    auto generated = TRY(m_store.generate_pairing_code());
    // Reached only when a code was generated; on failure TRY returns earlier and the display stays
    // as it was.
    std::lock_guard lock(m_display_mutex);
    m_pairing_display =
        PairingDisplay{generated.code, generated.record.code_hash, generated.record.expires_at};
    return generated.code;
}

Result<std::string> RemoteHub::regenerate_pairing_code() {
    // Cleared before generating, or the new code would be forgotten with the old ones.
    m_store.clear_pairing_codes();
    auto generated = TRY(m_store.generate_pairing_code());
    std::lock_guard lock(m_display_mutex);
    m_pairing_display =
        PairingDisplay{generated.code, generated.record.code_hash, generated.record.expires_at};
    return generated.code;
}

// Compares nothing with the clock, so the time answered may already have passed.
std::optional<std::uint64_t> RemoteHub::pairing_expires_at() const {
    std::lock_guard lock(m_display_mutex);
    if (!m_pairing_display || m_pairing_display->code.empty()) return std::nullopt;
    return m_pairing_display->expires_at;
}

std::optional<BoundAddress> RemoteHub::bound_address() const {
    std::lock_guard lock(m_address_mutex);
    return m_bound_address;
}

void RemoteHub::set_bound_address(std::optional<BoundAddress> address) {
    std::lock_guard lock(m_address_mutex);
    m_bound_address = std::move(address);
}

std::optional<std::uint32_t> RemoteHub::auto_revoke_hours() const {
    std::lock_guard lock(m_auto_revoke_mutex);
    return m_auto_revoke_hours;
}

Result<void> RemoteHub::set_auto_revoke_hours(std::optional<std::uint32_t> hours) {
    // An empty setting does not compare equal to 0, so this touches just an explicit zero, which
    // is then stored and written as null.
    if (hours == 0u) hours.reset();
    {
        // This lock ends with its block because auto_revoke_hours() below takes the same mutex,
        // which is not recursive.
        std::lock_guard lock(m_auto_revoke_mutex);
        m_auto_revoke_hours = hours;
    }
    // One write at a time, each of the setting as it stands then, so the file ends
    // with the last setting whatever the order of two callers.
    std::lock_guard save(m_prefs_save_mutex);
    auto saved = save_remote_prefs_file(m_paths.prefs_path, auto_revoke_hours());
    if (!saved) {
        auto message = remote_errors::prefs_save_failed(saved.error().message);
        append_app_log(message);
        return Error::io(std::move(message));
    }
    return {};
}

Result<void> RemoteHub::save_devices() {
    // The flag is set while loading and not cleared afterwards, so each save in this process is
    // refused and the unreadable list stays on disk.
    if (m_devices_file_blocked) {
        auto message = remote_errors::devices_file_blocked();
        append_app_log(message);
        return Error::io(std::move(message));
    }
    std::lock_guard lock(m_save_mutex);
    // The store is listed inside the save lock. Listed before it, a slower caller could write an
    // older list over a newer one.
    auto saved = save_remote_devices_file(m_paths.devices_path, m_store.list_devices());
    if (!saved) {
        auto message = remote_errors::devices_save_failed(saved.error().message);
        append_app_log(message);
        return Error::io(std::move(message));
    }
    return {};
}

void RemoteHub::note_device_seen(std::string_view device_id) {
    m_store.touch_last_seen(device_id);
    auto const now = m_clock->now_secs();
    // Zero means no save yet, so the first device heard from is saved at once. After a save at
    // 1000, a call at 1059 returns here and one at 1060 goes on. The store's own time has moved in
    // either case.
    auto last = m_seen_saved_at.load();
    if (last != 0 && now < last + LAST_SEEN_SAVE_SECONDS) return;
    // One caller wins the minute; the others leave the save to it.
    if (!m_seen_saved_at.compare_exchange_strong(last, now)) return;
    (void)save_devices();
}

// The replaced server leaves through the return value, so stopping or destroying it is up to the
// caller and happens outside m_server_mutex.
std::shared_ptr<RemoteServerHandle> RemoteHub::exchange_server(std::shared_ptr<RemoteServerHandle> server) {
    std::lock_guard lock(m_server_mutex);
    std::swap(m_server, server);
    return server;
}

}  // namespace qv
