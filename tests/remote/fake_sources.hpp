// A snapshot source the tests fill by hand.
#pragma once

#include "remote/commands/remote_snapshot.hpp"

namespace qv::testing {

// A paired operator phone with every permission.
inline StoredDevice operator_phone(std::string id) {
    // The hash has the length of a SHA-256 in hex but is not computed from a token, so tests hand
    // this device over directly instead of authenticating it.
    return {.id = std::move(id),
            .name = "Phone",
            .token_hash = std::string(64, 'a'),
            .role = RemoteRole::Operator,
            .permissions = RemotePermissions::all(),
            .paired_at = 1};
}

// The overrides hand back the matching field as it stands at the time of the call, so a test may
// change a field between two calls and see the difference in the second.
struct FakeSources : SnapshotSources {
    std::optional<DisplayItem> live;
    std::optional<DisplayItem> staged;
    std::optional<Json> lower_third_value;
    PresentationSettings settings_value;
    std::vector<std::string> versions;
    std::optional<std::string> active_version;
    // Starts as an empty list and not as a null pointer, so code that walks the songs works before
    // a test fills them.
    std::shared_ptr<std::vector<SongSummary> const> songs =
        std::make_shared<std::vector<SongSummary> const>();
    // Set to an array because a default Json is null, which would be written as null instead of
    // [].
    Json templates = Json::array();
    ActiveService service;
    bool visible = false;
    CaptureActivity capture;
    std::vector<std::string> overflow;

    std::optional<DisplayItem> live_item() override { return live; }
    std::optional<DisplayItem> staged_item() override { return staged; }
    std::optional<Json> lower_third() override { return lower_third_value; }
    PresentationSettings settings() override { return settings_value; }
    std::vector<std::string> bible_versions() override { return versions; }
    std::optional<std::string> active_bible_version() override { return active_version; }
    std::shared_ptr<std::vector<SongSummary> const> song_summaries() override { return songs; }
    Json lower_third_templates() override { return templates; }
    ActiveService active_service() override { return service; }
    bool output_visible() override { return visible; }
    CaptureActivity capture_activity() override { return capture; }
    std::vector<std::string> overflow_camera_ids() override { return overflow; }
};

}  // namespace qv::testing
