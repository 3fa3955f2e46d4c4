// RemoteHub: the one shared record of the remote control, built once at start-up and
// kept until the process ends. It holds the remote files' paths, the device store,
// the control lease, the revision counter with the event bus, the two smaller
// channels (device disconnects, shutdown), the connection registry, the displayed
// pairing code, the bound address, the auto-revoke setting and the enabled flag.
//
// Any thread may call it. Each member has its own lock, held for one operation and
// never across a wait or a call out; no operation holds two hub locks except the
// bus, whose lock covers the increment of the revision and the hand-over of the
// event, so revisions reach every subscriber in increasing order.
//
// The hub hears the core's "remote-publish" events (live, staged, lower third,
// output, blackout, logo) and publishes each with the device that caused it.
//
// Fan-out: while the server runs, a publish only numbers the event and queues it; the
// "remote-fanout" thread cleans, writes and hands the events to the bus in number order.
// So a console command answers, and its windows paint, whatever the number of phones.
// Stopped (tests, the server off): a publish hands its event over before it returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "events/event_bus.hpp"
#include "json/json.hpp"
#include "remote/mod/broadcast_channel.hpp"
#include "remote/mod/control_lease.hpp"
#include "remote/mod/device_store.hpp"
#include "remote/mod/phone_cameras.hpp"
#include "remote/mod/remote_clock.hpp"
#include "remote/mod/remote_event.hpp"

namespace qv {

inline constexpr std::size_t EVENT_BUS_SLOTS = 512;
inline constexpr std::size_t DISCONNECT_SLOTS = 64;
inline constexpr std::size_t SHUTDOWN_SLOTS = 16;
// The most events waiting for the fan-out thread. More than the bus holds would be
// overwritten there before a phone read them anyway; past it the oldest are dropped,
// counted in the log, and every phone is sent a fresh snapshot in their place.
inline constexpr std::size_t FANOUT_QUEUE_LIMIT = EVENT_BUS_SLOTS;
inline constexpr std::uint64_t LAST_SEEN_SAVE_SECONDS = 60;

struct RemotePaths {
    std::filesystem::path companion_dir;
    std::filesystem::path devices_path;
    std::filesystem::path port_path;
    std::filesystem::path prefs_path;
    std::filesystem::path tls_path;  // only named here; the server reads it

    static RemotePaths in(std::filesystem::path const& data_dir, std::filesystem::path companion_dir = {});
};

struct ConnectedDevice {
    std::string device_id;
    std::string device_name;
    std::uint64_t connected_at = 0;
    std::uint64_t last_seen_at = 0;
    std::uint32_t open_sessions = 0;
};

struct PairingDisplay {
    std::string code;
    std::string code_hash;
    std::uint64_t expires_at = 0;
};

struct BoundAddress {
    std::string ip;  // IPv4 or IPv6 text
    std::uint16_t port = 0;
    // The LAN addresses the certificate names, private first (the status's links).
    std::vector<std::string> lan_addresses;
    // SHA-256 of the served certificate, lower-case hex, for the operator to compare
    // with what a phone shows before its user accepts the certificate.
    std::string certificate_fingerprint;
};

struct StopSignal {};

// The running server, behind a small interface so that the hub needs no network code.
class RemoteServerHandle {
public:
    virtual ~RemoteServerHandle() = default;
    // Stops accepting and ends every connection; idempotent.
    virtual void stop() = 0;
};

using EventReceiver = BroadcastChannel<RemoteFrame>::Receiver;
using DisconnectReceiver = BroadcastChannel<std::string>::Receiver;
using ShutdownReceiver = BroadcastChannel<StopSignal>::Receiver;

class RemoteHub {
public:
    // A hub with the files read (devices, auto-revoke); `notices` gets the sentences
    // for the operator about a damaged device list.
    static std::shared_ptr<RemoteHub> load(RemotePaths paths, std::shared_ptr<RemoteClock const> clock,
                                           std::vector<std::string>* notices = nullptr);
    ~RemoteHub();

    RemoteHub(RemoteHub const&) = delete;
    RemoteHub& operator=(RemoteHub const&) = delete;

    RemotePaths const& paths() const { return m_paths; }
    RemoteClock const& clock() const { return *m_clock; }
    DeviceStore& store() { return m_store; }
    // The phone cameras offered now (remote/commands/phone_camera_relay.hpp works on it).
    PhoneCameraRegistry& phone_cameras() { return m_phone_cameras; }

    // Enabled flag (read without a lock by the dispatcher and the status).
    bool enabled() const { return m_enabled.load(); }
    bool set_enabled(bool enabled) { return m_enabled.exchange(enabled); }

    // Revisions and the event bus.
    std::uint64_t current_revision() const { return m_revision.load(); }
    // Adds 1 to the revision and publishes one event with it; answers the revision.
    std::uint64_t publish_remote_change(RemoteEventKind kind, Json payload,
                                        std::optional<std::string> source_device_id);
    // Publishes with the revision given, leaving the counter alone (camera relays).
    void publish_remote_event(RemoteEventKind kind, Json payload, std::optional<std::string> source_device_id,
                              std::optional<std::string> target_device_id, std::uint64_t revision);
    EventReceiver subscribe_events(std::function<void()> wake = {});
    // Starts the fan-out thread (idempotent).
    void start_fanout();
    // Hands every queued event to the bus, then ends the fan-out thread (idempotent).
    void stop_fanout();

    // The control lease.
    std::optional<ControlLease> lease_snapshot() { return m_lease.snapshot(); }
    std::optional<std::string> lease_holder_id() { return m_lease.holder_id(); }
    bool is_lease_holder(std::string_view device_id) { return m_lease.is_holder(device_id); }
    bool acquire_lease(std::string_view device_id, std::string_view device_name) {
        return m_lease.acquire(device_id, device_name);
    }
    bool renew_lease(std::string_view device_id) { return m_lease.renew(device_id); }
    void release_lease(std::string_view device_id) { m_lease.release(device_id); }
    // "controller.changed" with the current controller, no source device.
    void publish_controller_changed();

    // Connections.
    void register_connection(std::string_view device_id, std::string_view device_name);
    // True when the device has no open session left.
    bool unregister_connection(std::string_view device_id);
    std::vector<ConnectedDevice> list_connections() const;
    void clear_connections();

    // The smaller channels.
    void send_device_disconnect(std::string_view device_id);
    DisconnectReceiver subscribe_disconnects(std::function<void()> wake = {});
    void send_shutdown();
    ShutdownReceiver subscribe_shutdown(std::function<void()> wake = {});

    // Revokes every paired device: their tokens are refused from now on, the list is
    // saved empty, every session ends, the connections are forgotten and a held lease
    // is released. Answers how many devices there were.
    std::size_t revoke_all_devices();

    // The code shown on the console: the displayed one while it is unexpired and unused,
    // else a new one.
    Result<std::string> current_pairing_code();
    // Forgets every earlier code and shows a new one.
    Result<std::string> regenerate_pairing_code();
    // The displayed code's expiry, when a code is displayed.
    std::optional<std::uint64_t> pairing_expires_at() const;

    std::optional<BoundAddress> bound_address() const;
    void set_bound_address(std::optional<BoundAddress> address);

    std::optional<std::uint32_t> auto_revoke_hours() const;
    // Stores the setting (0 counts as off) and writes remote_prefs.json; the setting
    // holds in memory also when the file could not be written (then logged and answered).
    Result<void> set_auto_revoke_hours(std::optional<std::uint32_t> hours);

    // Writes remote_devices.json from the store; a failure is logged and answered.
    Result<void> save_devices();
    // A device was just heard from: its last-seen time moves, and reaches the file at
    // most once a minute, so that a crash does not make an active device look idle.
    void note_device_seen(std::string_view device_id);

    // Switching on and off hold this, so the two never interleave; the work under it
    // is bounded (a certificate, a bind).
    std::mutex& lifecycle_mutex() { return m_lifecycle_mutex; }
    // Stores the running server (or none) and answers the one it replaces.
    std::shared_ptr<RemoteServerHandle> exchange_server(std::shared_ptr<RemoteServerHandle> server);

private:
    // An event numbered and waiting for the fan-out thread.
    struct PendingEvent {
        RemoteEventKind kind;
        std::uint64_t revision = 0;
        Json payload;
        std::optional<std::string> source_device_id;
        std::optional<std::string> target_device_id;
    };

    RemoteHub(RemotePaths paths, std::shared_ptr<RemoteClock const> clock);
    void on_core_event(std::string_view name, Json const& payload);
    // Cleans and writes the event and puts it on the bus.
    void hand_over(PendingEvent event);
    void run_fanout();
    // Under the fan-out mutex: queues the event, dropping the oldest when the queue is full.
    void queue_for_fanout(PendingEvent event);

    RemotePaths const m_paths;
    std::shared_ptr<RemoteClock const> const m_clock;
    DeviceStore m_store;
    LeaseSlot m_lease;
    PhoneCameraRegistry m_phone_cameras;
    std::atomic<bool> m_enabled{false};

    std::atomic<std::uint64_t> m_revision{0};  // written under the event bus's lock
    BroadcastChannel<RemoteFrame> m_events{EVENT_BUS_SLOTS};
    BroadcastChannel<std::string> m_disconnects{DISCONNECT_SLOTS};
    BroadcastChannel<StopSignal> m_shutdown{SHUTDOWN_SLOTS};

    mutable std::mutex m_connections_mutex;
    std::map<std::string, ConnectedDevice, std::less<>> m_connections;

    mutable std::mutex m_display_mutex;
    std::optional<PairingDisplay> m_pairing_display;

    mutable std::mutex m_address_mutex;
    std::optional<BoundAddress> m_bound_address;

    mutable std::mutex m_auto_revoke_mutex;
    std::optional<std::uint32_t> m_auto_revoke_hours;
    std::mutex m_prefs_save_mutex;

    std::atomic<bool> m_devices_file_blocked{false};
    std::atomic<std::uint64_t> m_seen_saved_at{0};
    std::mutex m_save_mutex;  // one save at a time, so an older list never lands last

    std::mutex m_lifecycle_mutex;
    mutable std::mutex m_server_mutex;
    std::shared_ptr<RemoteServerHandle> m_server;

    // The fan-out queue; numbering and queueing happen under its mutex, so the queue
    // is in revision order.
    std::mutex m_fanout_mutex;
    std::condition_variable m_fanout_wake;
    std::deque<PendingEvent> m_fanout_queue;
    std::uint64_t m_fanout_dropped = 0;  // dropped since the fan-out thread last looked
    bool m_fanout_running = false;
    bool m_fanout_stopping = false;
    std::thread m_fanout_thread;
    std::mutex m_fanout_lifecycle_mutex;  // start and stop, one at a time

    Subscription m_core_events;
};

}  // namespace qv
