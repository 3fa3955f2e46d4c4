// What the method tests share: sources over a real display state, a Bible store and a
// service kept in memory, and the outcome of a response as one line.
#pragma once

#include "../support/temp_folder.hpp"
#include "fake_sources.hpp"
#include "output/database_scene_storage.hpp"
#include "output/display_operations.hpp"
#include "output/display_scene_target.hpp"
#include "output/display_state.hpp"
#include "output/scene_application.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "remote/mod/remote_hub.hpp"
#include "scripture/bible_store.hpp"
#include "store/media_schedule_store.hpp"

namespace qv::testing {

// output.changed as a run without windows publishes it.
struct QuietOutputs final : OutputChangePublisher {
    void publish_output_changed() const override { publish_output_change(OutputChange{}); }
};

struct MethodSources : FakeSources {
    std::shared_ptr<BibleStore> bible;
    std::shared_ptr<DisplayState> display = DisplayState::create(std::make_shared<LiveSettings>());
    std::shared_ptr<QuietOutputs> outputs = std::make_shared<QuietOutputs>();
    std::vector<ScheduleEntry> appended;
    bool has_service = true;
    std::function<Result<void>()> emptier = [] { return Result<void>(); };

    std::shared_ptr<BibleStore> bible_store() override { return bible; }
    std::shared_ptr<DisplayState> display_state() override { return display; }
    std::shared_ptr<OutputChangePublisher const> output_publisher() override { return outputs; }
    std::function<Result<void>()> props_emptier() override { return emptier; }
    // Settings kept in memory; each change records the device it names.
    PresentationSettings stored_settings;
    std::vector<std::string> settings_sources;
    bool settings_save_fails = false;
    Result<PresentationSettings> change_settings(std::function<void(PresentationSettings&)> const& change,
                                                 std::string const& source_device) override {
        if (settings_save_fails) return Error::database("The settings could not be saved.");
        change(stored_settings);
        settings_sources.push_back(source_device);
        return stored_settings;
    }
    Result<std::string> append_to_active_service(ScheduleEntry entry) override {
        if (!has_service) return Error::not_found("No service available");
        appended.push_back(std::move(entry));
        return std::string("svc");
    }
    // The song, studio and scene methods read a real application database, set by the
    // tests that need one; the hymns are a list the test fills.
    std::shared_ptr<MediaScheduleStore> store;
    std::shared_ptr<std::vector<Song> const> hymns = std::make_shared<std::vector<Song> const>();
    std::shared_ptr<MediaScheduleStore> media_store() override { return store; }
    Result<std::shared_ptr<std::vector<Song> const>> hymn_songs() override { return hymns; }
    Result<void> apply_scene(std::string const& scene_id, std::optional<std::string> const& source) override {
        if (!store) return SnapshotSources::apply_scene(scene_id, source);
        DisplaySceneTarget target(display, outputs);
        DatabaseSceneStorage storage(*store);
        TRY(apply_stored_scene(*store, storage, target, scene_id, source));
        return {};
    }
};

inline constexpr char const* DEVICE = "0123456789abcdef0123456789abcdef";

// A paired operator phone with every permission, holding the lease, and its commands
// sent through the dispatcher.
struct DeviceSession {
    TempFolder folder;
    std::shared_ptr<RemoteHub> hub =
        RemoteHub::load(RemotePaths::in(folder.path()), std::make_shared<ManualClock>(1'700'000'000));
    MethodSources sources;
    StoredDevice device = operator_phone(DEVICE);

    DeviceSession() {
        hub->set_enabled(true);
        hub->store().insert_device(device);
        hub->acquire_lease(DEVICE, "Phone");
    }

    RemoteResponse respond(std::string_view method, Json payload) {
        RemoteCommand command{.command_id = "c1",
                              .type = std::string(method),
                              .payload = std::move(payload),
                              .expected_revision = std::nullopt,
                              .method = *remote_method_from_name(method)};
        return dispatch_remote_command(*hub, sources, device, command).value();
    }
};

// One row of a table of changing methods: what is sent, answered, then staged and live.
struct StepCase {
    std::string method;
    Json payload;
    std::string expected;
    std::string staged;
    std::string live;
};

inline std::string outcome(RemoteResponse const& response) {
    if (!response.ok) return response.error->code + ": " + response.error->message;
    return response.result ? json::to_compact(*response.result) : "ok";
}

}  // namespace qv::testing
