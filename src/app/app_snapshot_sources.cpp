/*
 * Answers a snapshot's questions about the running application, and carries out a few changes, by
 * passing each to the service in AppState that holds the answer. A service that is absent gives an
 * empty or default value for a read and an error for a change. The sources object keeps its own
 * copy of the AppState it was made from. Reading the active service and appending to it both go
 * through load_active_service, so an entry is added to the service that the same rule selects for
 * display.
 */
#include "app/app_snapshot_sources.hpp"

#include <algorithm>

#include "app/hymn_library.hpp"
#include "app/scene_target_link.hpp"
#include "app/shell_services.hpp"
#include "app/shell_window_host.hpp"
#include "engine_jobs/broadcast_session.hpp"
#include "engine_jobs/recording_session.hpp"
#include "model/display_events.hpp"
#include "output/database_scene_storage.hpp"
#include "output/display_state.hpp"
#include "output/live_outputs.hpp"
#include "output/lower_third_templates.hpp"
#include "output/scene_application.hpp"
#include "remote/commands/remote_song_catalog.hpp"
#include "remote/mod/remote_errors.hpp"
#include "scripture/bible_store.hpp"
#include "store/media_schedule_store.hpp"
#include "store/props_store.hpp"
#include "store/recovery_file.hpp"
#include "store/schedule_store.hpp"
#include "store/settings_store.hpp"

namespace qv {

namespace {

class AppSnapshotSources final : public SnapshotSources {
public:
    // Takes the state by value, so the object does not depend on the caller's AppState staying in
    // place.
    explicit AppSnapshotSources(AppState state) : m_state(std::move(state)) {}

    std::optional<DisplayItem> live_item() override {
        return m_state.display ? m_state.display->live() : std::nullopt;
    }
    std::optional<DisplayItem> staged_item() override {
        return m_state.display ? m_state.display->staged() : std::nullopt;
    }
    std::optional<Json> lower_third() override {
        return m_state.display ? m_state.display->lower_third() : std::nullopt;
    }
    PresentationSettings settings() override {
        return m_state.display ? m_state.display->settings() : PresentationSettings{};
    }
    std::vector<std::string> bible_versions() override {
        return m_state.bible ? m_state.bible->versions() : std::vector<std::string>{};
    }
    std::optional<std::string> active_bible_version() override {
        if (!m_state.bible) return std::nullopt;
        return m_state.bible->active_version();
    }
    // The returned pointer shares ownership of the whole catalog while pointing at its summaries.
    // The list is not copied, and the catalog lives as long as someone holds the result.
    std::shared_ptr<std::vector<SongSummary> const> song_summaries() override {
        auto catalog = saved_song_catalog(*this);
        return {catalog, &catalog->summaries};
    }
    // A failed read of the templates gives the same empty array as a missing store, so the caller
    // cannot tell the two apart.
    Json lower_third_templates() override {
        if (!m_state.store) return Json::array();
        auto templates = load_lt_templates(*m_state.store);
        return templates ? std::move(*templates) : Json::array();
    }
    ActiveService active_service() override { return load_active_service(m_state); }
    // Visibility is asked only once the window is known to exist, and a failed query counts as not
    // visible.
    bool output_visible() override {
        if (!m_state.shell || !m_state.shell->has_window("output")) return false;
        auto visible = m_state.shell->is_window_visible("output");
        return visible && *visible;
    }
    CaptureActivity capture_activity() override {
        // Each registry answers under its own slot lock; the two are read one after the other.
        return {.recording_running = m_state.recordings && m_state.recordings->recording(),
                .broadcast_exists = m_state.broadcasts && m_state.broadcasts->live()};
    }
    std::vector<std::string> overflow_camera_ids() override {
        auto outputs = live_outputs_of(m_state);
        return outputs ? outputs->collect_overflow_camera_ids() : std::vector<std::string>{};
    }

    std::shared_ptr<BibleStore> bible_store() override { return m_state.bible; }
    std::shared_ptr<DisplayState> display_state() override { return m_state.display; }
    // Moves the outputs into a new shared object, so the caller's publisher can outlive this call.
    // Null means there are no live outputs to publish to.
    std::shared_ptr<OutputChangePublisher const> output_publisher() override {
        auto outputs = live_outputs_of(m_state);
        if (!outputs) return nullptr;
        return std::make_shared<LiveOutputs const>(std::move(*outputs));
    }
    Result<PresentationSettings> change_settings(std::function<void(PresentationSettings&)> const& change,
                                                 std::string const& source_device) override {
        if (!m_state.store) return Error::internal(remote_errors::not_implemented().message);
        // Without a display there is no revision counter to hand over, and null is passed instead;
        // the settings change still goes to the store.
        return qv::change_settings(
            *m_state.store, change, m_state.display ? &m_state.display->revision_counter() : nullptr,
            [&](PresentationSettings const& previous, PresentationSettings const& saved) {
                // The console's own change (the take's logo rule) names no device.
                if (source_device.empty())
                    announce_settings_saved(previous, saved);
                else
                    announce_settings_saved_by(previous, saved, source_device);
            });
    }
    // With no store the returned function is empty, so it must be tested before it is called.
    // Otherwise it captures its own shared pointer and keeps the store alive even after this
    // object is gone.
    std::function<Result<void>()> props_emptier() override {
        auto store = m_state.store;
        if (!store) return nullptr;
        return [store] { return store_props(*store, {}); };
    }
    Result<void> apply_scene(std::string const& scene_id,
                             std::optional<std::string> const& source_device) override {
        if (!m_state.store) return Error::internal(remote_errors::not_implemented().message);
        // Scene and target are both obtained before anything is applied, so an unknown scene id or
        // a missing target returns its error with no part of the scene applied.
        auto scene = TRY(find_stored_scene(*m_state.store, scene_id));
        auto target = TRY(linked_scene_target(m_state));
        DatabaseSceneStorage storage(*m_state.store);
        TRY(apply_scene_record(*m_state.store, storage, *target, scene, source_device));
        return {};
    }
    std::shared_ptr<MediaScheduleStore> media_store() override { return m_state.store; }
    Result<std::shared_ptr<std::vector<Song> const>> hymn_songs() override {
        return load_shared_hymn_songs(m_state);
    }
    Result<std::string> append_to_active_service(ScheduleEntry entry) override {
        // The same choice as the snapshot's: a deleted active service gives way to the
        // first by name rather than being brought back.
        auto service = load_active_service(m_state);
        // A summary is present only if the store was there to be read, so this check also covers
        // the dereference of the store below. The id returned is that of the service actually
        // appended to, which may be the fallback rather than the remembered one.
        if (!service.summary) return Error::not_found(remote_errors::no_service_available());
        TRY(append_to_service(*m_state.store, service.summary->id, std::move(entry)));
        return service.summary->id;
    }

private:
    AppState m_state;
};

}  // namespace

// Copies the state into the new object; services added to the caller's AppState afterwards are not
// seen by it.
std::unique_ptr<SnapshotSources> app_snapshot_sources(AppState const& state) {
    return std::make_unique<AppSnapshotSources>(state);
}

// Returns a service without summary or entries when there is no store, the list cannot be read or
// it is empty.
ActiveService load_active_service(AppState const& state) {
    ActiveService service;
    if (!state.store) return service;
    auto summaries = load_services(*state.store);
    if (!summaries || summaries->empty()) return service;
    auto const active_id = read_active_service_id(state.data_dir);
    // The first service is the choice until the remembered id is found in the list. With services
    // A and B, a remembered B gives B, while no id or that of a deleted service gives A.
    auto chosen = summaries->begin();
    if (active_id) {
        auto found = std::find_if(summaries->begin(), summaries->end(),
                                  [&](ServiceSummary const& summary) { return summary.id == *active_id; });
        if (found != summaries->end()) chosen = found;
    }
    service.summary = *chosen;
    // If the schedule cannot be loaded the summary stays set and the entries stay empty, so empty
    // entries alone do not mean that there is no active service.
    if (auto schedule = find_service(*state.store, chosen->id)) service.entries = std::move(schedule->items);
    return service;
}

}  // namespace qv
