// The live-state snapshot a paired device draws its whole screen from, protocol
// version 1: built from the sources one at a time (never two locks together), every
// item and template passed through the sanitisers, written with its 21 keys in
// ascending byte order. The sources are an interface: the application wires the
// stores and display state behind it; tests give fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/display_item.hpp"
#include "model/presentation_settings.hpp"
#include "model/schedule.hpp"
#include "model/song.hpp"
#include "remote/mod/control_lease.hpp"
#include "remote/mod/stored_device.hpp"

namespace qv {

class RemoteHub;
class BibleStore;
class DisplayState;
class OutputChangePublisher;
class MediaScheduleStore;
struct RemoteMethodCaches;

// One saved song as devices list it.
struct SongSummary {
    std::string id;
    std::string title;
    std::optional<std::string> style;         // left out when none
    std::vector<std::string> section_labels;  // in play order
};
json::TypeOps const& json_ops(json::Tag<SongSummary>);

// The labels of a song's sections in play order: the arrangement steps that match a
// section id, else the arrangement labels that match, else every section.
std::vector<std::string> song_play_order_labels(Song const& song);
// The same order as the sections themselves (pointers into `song`).
std::vector<LyricSection const*> song_play_order(Song const& song);
SongSummary song_summary(Song const& song);

struct LtTemplateSummary {
    std::string id;
    std::string name;
};
json::TypeOps const& json_ops(json::Tag<LtTemplateSummary>);
// The stored templates' summaries in order: objects with a string id ("" for a name
// that is not a string); anything but an array gives none.
std::vector<LtTemplateSummary> lt_template_summaries(Json const& templates);

// The active service: its summary (none without services) and its entries.
struct ActiveService {
    std::optional<ServiceSummary> summary;
    std::vector<ScheduleEntry> entries;
};

// Whether a recording runs and whether a broadcast exists.
struct CaptureActivity {
    bool recording_running = false;
    bool broadcast_exists = false;
};

// What the snapshot reads. Each call takes its own lock and releases it before
// answering; a source that cannot be read answers its empty value.
class SnapshotSources {
public:
    SnapshotSources();
    virtual ~SnapshotSources();
    virtual std::optional<DisplayItem> live_item() = 0;
    virtual std::optional<DisplayItem> staged_item() = 0;
    virtual std::optional<Json> lower_third() = 0;
    virtual PresentationSettings settings() = 0;
    virtual std::vector<std::string> bible_versions() = 0;  // the store's order
    virtual std::optional<std::string> active_bible_version() = 0;
    // Shared, so a cached list costs no copy; null or empty when none can be read.
    virtual std::shared_ptr<std::vector<SongSummary> const> song_summaries() = 0;
    virtual Json lower_third_templates() = 0;  // the stored value; anything but an array gives none
    virtual ActiveService active_service() = 0;
    virtual bool output_visible() = 0;
    virtual CaptureActivity capture_activity() = 0;
    virtual std::vector<std::string> overflow_camera_ids() = 0;

    // What the methods act on, through the console's own cores. Null where this program
    // has none (the snapshot's own tests); a method then answers its failure.
    virtual std::shared_ptr<BibleStore> bible_store() { return nullptr; }
    virtual std::shared_ptr<DisplayState> display_state() { return nullptr; }
    virtual std::shared_ptr<OutputChangePublisher const> output_publisher() { return nullptr; }
    // Changes the settings in one locked read-modify-write and announces the change
    // as made by `source_device`; the failure's text when the save fails.
    virtual Result<PresentationSettings> change_settings(
        std::function<void(PresentationSettings&)> const& change, std::string const& source_device);
    // Stores the emptied props list for clear all; null where there is no store.
    virtual std::function<Result<void>()> props_emptier() { return nullptr; }
    // Appends the entry to the active service (the open one, else the first by name) in
    // one locked read-append-store and answers that service's id; "No service
    // available" without services.
    virtual Result<std::string> append_to_active_service(ScheduleEntry entry);
    // Puts the stored scene on air through the console's scene application, the
    // device as source; the core's sentence when it fails.
    virtual Result<void> apply_scene(std::string const& scene_id,
                                     std::optional<std::string> const& source_device);
    // The application database the song and studio methods read (never write); null
    // where there is none.
    virtual std::shared_ptr<MediaScheduleStore> media_store() { return nullptr; }
    // The hymn collection, shared as its loader keeps it; none where there is none.
    virtual Result<std::shared_ptr<std::vector<Song> const>> hymn_songs();

    // What the song and studio methods keep between calls (remote_song_catalog.hpp).
    RemoteMethodCaches& method_caches() { return *m_method_caches; }

private:
    std::unique_ptr<RemoteMethodCaches> m_method_caches;
};

// One value kept until its key changes (a library's change count, a file's identity).
// The lock guards only the look-up and the replacement, never the load.
template <class Key, class Value>
class KeyedCache {
public:
    std::shared_ptr<Value const> find(Key const& key) {
        std::lock_guard lock(m_mutex);
        return m_value && m_key == key ? m_value : nullptr;
    }
    void keep(Key const& key, std::shared_ptr<Value const> value) {
        std::lock_guard lock(m_mutex);
        m_key = key;
        m_value = std::move(value);
    }
    template <class Load>
    std::shared_ptr<Value const> get(Key const& key, Load const& load) {
        if (auto kept = find(key)) return kept;
        auto fresh = std::make_shared<Value const>(load());
        keep(key, fresh);
        return fresh;
    }

private:
    std::mutex m_mutex;
    Key m_key{};
    std::shared_ptr<Value const> m_value;
};

// The songs' summaries, kept until the library says it changed (its change count moves).
using SongSummaryCache = KeyedCache<std::uint64_t, std::vector<SongSummary>>;

// Keys in byte order, as written.
struct RemoteSnapshot {
    std::string active_bible_version;
    std::optional<ServiceSummary> active_service;
    bool background_logo = false;
    std::vector<std::string> bible_versions;
    bool blackout = false;
    bool capture_active = false;
    bool connected = true;
    std::optional<std::string> controller_device_id;  // the reader's own id; left out when none given
    ControllerState controller_state;
    std::optional<DisplayItem> live_item;
    std::optional<Json> lower_third;
    std::vector<LtTemplateSummary> lt_templates;
    bool output_visible = false;
    std::vector<std::string> overflow_camera_ids;
    RemotePermissions permissions;
    std::uint32_t protocol_version = 1;
    std::uint64_t revision = 0;
    RemoteRole role = RemoteRole::Viewer;
    std::vector<ScheduleEntry> schedule_entries;
    std::vector<SongSummary> songs;
    std::optional<DisplayItem> staged_item;
};

// `device_id` is the reader's own id, written as `controller_device_id` so a page can tell
// whether the lease holder in `controller_state` is itself; `lease` is the caller's
// lease_snapshot().
RemoteSnapshot build_remote_snapshot(RemoteHub& hub, SnapshotSources& sources, RemoteRole role,
                                     RemotePermissions permissions, std::optional<std::string> device_id,
                                     std::optional<ControlLease> const& lease);
json::TypeOps const& json_ops(json::Tag<RemoteSnapshot>);
Result<Json> write_remote_snapshot(RemoteSnapshot const& snapshot);

}  // namespace qv
