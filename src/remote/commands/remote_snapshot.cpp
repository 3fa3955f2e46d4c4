/*
 * Gathers what a remote device needs to draw its screen into one value and turns that value into
 * JSON. The builder asks each source in turn, filters or sanitises the answers where needed, and
 * adds the reader's role, permissions and lease state; the field tables then drive the writing.
 * The play-order helpers give song summaries their section labels. The base class of the sources
 * also gets its fallback answers here, for programs that supply only part of the interface.
 */
#include "remote/commands/remote_snapshot.hpp"

#include <algorithm>

#include "remote/commands/remote_song_catalog.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_sanitize.hpp"

namespace qv {

// The table is a function-local static, built on the first call and shared by reference
// afterwards. Fields are listed in the order of their keys, which differs from the member order of
// the struct.
json::TypeOps const& json_ops(json::Tag<SongSummary>) {
    static json::TypeOps const ops = json::record<SongSummary>(
        "SongSummary", {
                           json::field("id", &SongSummary::id),
                           json::field("section_labels", &SongSummary::section_labels),
                           json::field("style", &SongSummary::style).omit_when_none(),
                           json::field("title", &SongSummary::title),
                       });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LtTemplateSummary>) {
    static json::TypeOps const ops = json::record<LtTemplateSummary>(
        "LtTemplateSummary", {
                                 json::field("id", &LtTemplateSummary::id),
                                 json::field("name", &LtTemplateSummary::name),
                             });
    return ops;
}

// Of the optional members, only controller_device_id is marked to be left out when it has no
// value. A new field has to go in at its sorted place to keep the keys in byte order.
json::TypeOps const& json_ops(json::Tag<RemoteSnapshot>) {
    using S = RemoteSnapshot;
    static json::TypeOps const ops = json::record<S>(
        "RemoteSnapshot", {
                              json::field("active_bible_version", &S::active_bible_version),
                              json::field("active_service", &S::active_service),
                              json::field("background_logo", &S::background_logo),
                              json::field("bible_versions", &S::bible_versions),
                              json::field("blackout", &S::blackout),
                              json::field("capture_active", &S::capture_active),
                              json::field("connected", &S::connected),
                              json::field("controller_device_id", &S::controller_device_id).omit_when_none(),
                              json::field("controller_state", &S::controller_state),
                              json::field("live_item", &S::live_item),
                              json::field("lower_third", &S::lower_third),
                              json::field("lt_templates", &S::lt_templates),
                              json::field("output_visible", &S::output_visible),
                              json::field("overflow_camera_ids", &S::overflow_camera_ids),
                              json::field("permissions", &S::permissions),
                              json::field("protocol_version", &S::protocol_version),
                              json::field("revision", &S::revision),
                              json::field("role", &S::role),
                              json::field("schedule_entries", &S::schedule_entries),
                              json::field("songs", &S::songs),
                              json::field("staged_item", &S::staged_item),
                          });
    return ops;
}

// Tries three orders and returns the first that yields at least one section. A section named twice
// appears twice: sections V1 and C with the arrangement V1, C, V1 give three pointers. The
// pointers lead into the song's own vector, so they hold only while the song lives and its
// sections are not changed.
std::vector<LyricSection const*> song_play_order(Song const& song) {
    std::vector<LyricSection const*> order;
    if (song.arrangement_steps) {
        for (auto const& step : *song.arrangement_steps) {
            // A section without an id can never match a step, and of two sections with the same id
            // the first is taken. A step that matches nothing is skipped.
            auto it = std::find_if(
                song.sections.begin(), song.sections.end(),
                [&](LyricSection const& section) { return section.id && *section.id == step.section_id; });
            if (it != song.sections.end()) order.push_back(&*it);
        }
        // One matching step is enough to settle the order, without the unmatched ones. Only when
        // no step matches do the arrangement labels get their turn.
        if (!order.empty()) return order;
    }
    for (auto const& entry : song.arrangement) {
        auto it = std::find_if(song.sections.begin(), song.sections.end(),
                               [&](LyricSection const& section) { return section.label == entry; });
        if (it != song.sections.end()) order.push_back(&*it);
    }
    if (!order.empty()) return order;
    // Reached when neither the steps nor the labels name a known section, so the stored order is
    // used. The result is empty only for a song without sections.
    for (auto const& section : song.sections) order.push_back(&section);
    return order;
}

std::vector<std::string> song_play_order_labels(Song const& song) {
    std::vector<std::string> labels;
    for (auto const* section : song_play_order(song)) labels.push_back(section->label);
    return labels;
}

SongSummary song_summary(Song const& song) {
    // Designated initialisers must follow the declaration order of the struct, not the key order
    // of the JSON table.
    return {.id = song.id,
            .title = song.title,
            .style = song.style,
            .section_labels = song_play_order_labels(song)};
}

std::vector<LtTemplateSummary> lt_template_summaries(Json const& templates) {
    std::vector<LtTemplateSummary> summaries;
    if (!templates.is_array()) return summaries;
    for (auto const& entry : templates) {
        if (!entry.is_object()) continue;
        auto id = entry.find("id");
        // The test against end() has to come first, because the iterator may not be dereferenced
        // when the key is missing. The name below is guarded the same way.
        if (id == entry.end() || !id->is_string()) continue;
        auto name = entry.find("name");
        summaries.push_back({id->get<std::string>(),
                             name != entry.end() && name->is_string() ? name->get<std::string>() : ""});
    }
    return summaries;
}

// Each source is read by itself, so the parts may come from slightly different moments. The device
// id is taken by value and moved into the result.
RemoteSnapshot build_remote_snapshot(RemoteHub& hub, SnapshotSources& sources, RemoteRole role,
                                     RemotePermissions permissions, std::optional<std::string> device_id,
                                     std::optional<ControlLease> const& lease) {
    RemoteSnapshot snapshot;
    // Read before everything else: if the revision moves on while the sources are read, the
    // snapshot carries the older number with possibly newer content, not a newer number with old
    // content.
    snapshot.revision = hub.current_revision();
    if (auto live = sources.live_item()) snapshot.live_item = sanitize_display_item_paths(*live);
    if (auto staged = sources.staged_item()) snapshot.staged_item = sanitize_display_item_paths(*staged);
    snapshot.lower_third = sources.lower_third();
    // Works on the snapshot's own copy in place, whereas the display item sanitiser returns the
    // item to store.
    if (snapshot.lower_third) sanitize_lower_third_template(*snapshot.lower_third);

    // Read once, so the disabled versions, the blackout flag and the logo flag all come from the
    // same state of the settings.
    auto const settings = sources.settings();
    auto const all_versions = sources.bible_versions();
    for (auto const& version : all_versions) {
        auto const& disabled = settings.disabled_bible_versions;
        if (std::find(disabled.begin(), disabled.end(), version) == disabled.end())
            snapshot.bible_versions.push_back(version);
    }
    auto const active = sources.active_bible_version();
    // The active version counts only while it is in the filtered list. With versions A and B, B
    // disabled and B active, the snapshot reports A.
    if (active && std::find(snapshot.bible_versions.begin(), snapshot.bible_versions.end(), *active) !=
                      snapshot.bible_versions.end()) {
        snapshot.active_bible_version = *active;
    } else {
        // The literal covers an empty store, where front() would be undefined behaviour.
        snapshot.active_bible_version = all_versions.empty() ? "KJV" : all_versions.front();
    }

    // The list is shared with its source, so the snapshot takes a copy. A null answer leaves the
    // songs empty.
    if (auto songs = sources.song_summaries()) snapshot.songs = *songs;

    snapshot.lt_templates = lt_template_summaries(sources.lower_third_templates());

    auto service = sources.active_service();
    snapshot.active_service = std::move(service.summary);
    snapshot.schedule_entries = std::move(service.entries);
    // Runs after the move, on the entries the snapshot now owns, so no schedule item goes out with
    // its paths unsanitised.
    for (auto& entry : snapshot.schedule_entries) entry.item = sanitize_display_item_paths(entry.item);

    snapshot.output_visible = sources.output_visible();
    auto const capture = sources.capture_activity();
    // Uses the visibility stored just above, so that line must stay first. A running recording
    // with the output hidden gives true; with the output visible, or with neither recording nor
    // broadcast, it gives false.
    snapshot.capture_active =
        (capture.recording_running || capture.broadcast_exists) ? !snapshot.output_visible : false;
    snapshot.overflow_camera_ids = sources.overflow_camera_ids();

    snapshot.connected = true;
    snapshot.protocol_version = 1;
    snapshot.role = role;
    snapshot.permissions = permissions;
    snapshot.controller_device_id = std::move(device_id);
    snapshot.controller_state = controller_state(lease);
    snapshot.blackout = settings.is_blanked;
    snapshot.background_logo = settings.show_background_logo;
    return snapshot;
}

Result<Json> write_remote_snapshot(RemoteSnapshot const& snapshot) { return json::to_value(snapshot); }

// The constructor and destructor are defined here because the header only forward-declares
// RemoteMethodCaches, and unique_ptr needs the complete type to delete it.
SnapshotSources::SnapshotSources() : m_method_caches(std::make_unique<RemoteMethodCaches>()) {}
SnapshotSources::~SnapshotSources() = default;

Result<void> SnapshotSources::apply_scene(std::string const&, std::optional<std::string> const&) {
    return Error::internal(remote_errors::not_implemented().message);
}

// Unlike the other defaults this one succeeds, with a non-null empty list, so a program without
// hymns gets an empty catalog and no error.
Result<std::shared_ptr<std::vector<Song> const>> SnapshotSources::hymn_songs() {
    return std::make_shared<std::vector<Song> const>();
}

Result<std::string> SnapshotSources::append_to_active_service(ScheduleEntry) {
    return Error::internal(remote_errors::not_implemented().message);
}

// The change function is not called here; a source that can store settings has to override this.
Result<PresentationSettings> SnapshotSources::change_settings(
    std::function<void(PresentationSettings&)> const&, std::string const&) {
    return Error::internal(remote_errors::not_implemented().message);
}

}  // namespace qv
