// Handlers of the schedule family: read the arguments into records, call the
// store, write the result. The store owns every rule; nothing here touches
// SQL or files.
#include "commands/schedule/schedule_commands.hpp"

#include "app/app_state.hpp"
#include "model/display_events.hpp"
#include "model/presentation_settings.hpp"
#include "model/schedule.hpp"
#include "output/display_state.hpp"
#include "store/live_settings.hpp"
#include "store/media_schedule_store.hpp"
#include "store/recovery_file.hpp"
#include "store/schedule_store.hpp"
#include "store/settings_store.hpp"

namespace qv {
namespace {

// Each of these records mirrors the argument object, which holds its value under one named key.
struct SettingsArgs {
    PresentationSettings settings;
};
// Shared by save_schedule and save_service: both take a whole Schedule under "schedule" and differ
// only in the store function they call.
struct ScheduleArgs {
    Schedule schedule;
};
// Shared by load_service and delete_service, which need nothing but the id.
struct ServiceIdArgs {
    std::string id;
};
// Holds raw JSON, so the shape of the console's data is not described here and can change without
// a new record.
struct RecoveryArgs {
    Json data;
};

// The key string is what callers send, so renaming it breaks them, while the C++ member can be
// renamed freely. The static table is built once and shared by later calls.
json::TypeOps const& json_ops(json::Tag<SettingsArgs>) {
    static json::TypeOps const ops =
        json::record<SettingsArgs>("SettingsArgs", {
                                                       json::field("settings", &SettingsArgs::settings),
                                                   });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<ScheduleArgs>) {
    static json::TypeOps const ops =
        json::record<ScheduleArgs>("ScheduleArgs", {
                                                       json::field("schedule", &ScheduleArgs::schedule),
                                                   });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<ServiceIdArgs>) {
    static json::TypeOps const ops =
        json::record<ServiceIdArgs>("ServiceIdArgs", {
                                                         json::field("id", &ServiceIdArgs::id),
                                                     });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<RecoveryArgs>) {
    static json::TypeOps const ops =
        json::record<RecoveryArgs>("RecoveryArgs", {
                                                       json::field("data", &RecoveryArgs::data),
                                                   });
    return ops;
}

Result<Reply> get_settings(AppState& state, CommandCall const&) {
    // Reads the live settings the store holds. There is no TRY because current() hands back a
    // value rather than a result that can fail.
    return Reply::of(state.store->live_settings().current());
}

Result<Reply> save_settings_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SettingsArgs>());
    // The display may not exist. The test keeps the null pointer from being dereferenced, and
    // save_settings is still called, with a null counter in place of the display's revision
    // counter. The announcing function is handed over as a callback, so this handler announces
    // nothing itself.
    TRY(save_settings(*state.store, args.settings,
                      state.display ? &state.display->revision_counter() : nullptr, announce_settings_saved));
    return Reply::null();
}

Result<Reply> load_schedule(AppState& state, CommandCall const&) {
    // A store failure goes back as the command's error instead of an empty schedule.
    return Reply::of(TRY(load_current_schedule(*state.store)));
}

Result<Reply> save_schedule(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<ScheduleArgs>());
    // Goes to the current schedule; the saved services are written by save_service through
    // store_service.
    TRY(save_current_schedule(*state.store, args.schedule));
    return Reply::null();
}

Result<Reply> list_services(AppState& state, CommandCall const&) {
    // Answers summaries, not whole schedules; load_service fetches one in full by its id.
    return Reply::of(TRY(load_services(*state.store)));
}

Result<Reply> load_service(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<ServiceIdArgs>());
    // The reply is a whole Schedule, the same type save_service takes, so a loaded service can be
    // sent back under "schedule".
    return Reply::of(TRY(find_service(*state.store, args.id)));
}

Result<Reply> save_service(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<ScheduleArgs>());
    TRY(store_service(*state.store, args.schedule));
    return Reply::null();
}

Result<Reply> delete_service_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<ServiceIdArgs>());
    // TRY is used only for its error here; success carries nothing to answer, hence the null
    // reply.
    TRY(delete_service(*state.store, args.id));
    return Reply::null();
}

Result<Reply> save_recovery_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<RecoveryArgs>());
    // Recovery data goes to the data directory and not through the store, so this handler and the
    // two below work without touching state.store.
    TRY(save_recovery(state.data_dir, args.data));
    return Reply::null();
}

// The console's own value, as it stored it (keys in byte order), or null.
Result<Reply> load_recovery_command(AppState& state, CommandCall const&) {
    return Reply::of(TRY(load_recovery(state.data_dir)));
}

Result<Reply> clear_recovery_command(AppState& state, CommandCall const&) {
    TRY(clear_recovery(state.data_dir));
    return Reply::null();
}

using Summaries = std::vector<ServiceSummary>;

// The contract types must match what the handler reads and answers: for example, load_service
// reads ServiceIdArgs and replies with a Schedule, while delete_service names no reply type and
// answers null. The trailing window flags widen access: get_settings names the stage and audience
// windows, list_services and load_schedule the stage window alone. The commands that store or
// delete name none.
constexpr CommandEntry SCHEDULE_COMMANDS[] = {
    {"clear_recovery", Mode::Async, clear_recovery_command, "Deletes the crash-recovery file.",
     contract<NoArgs>()},
    {"delete_service", Mode::Async, delete_service_command, "Deletes a saved service.",
     contract<ServiceIdArgs>()},
    {"get_settings", Mode::Async, get_settings, "Answers the live presentation settings.",
     contract<NoArgs, PresentationSettings>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"list_services", Mode::Async, list_services, "Lists the saved services by name.",
     contract<NoArgs, Summaries>(), STAGE_WINDOW},
    {"load_recovery", Mode::Async, load_recovery_command, "Answers the crash-recovery data, or null.",
     contract<NoArgs, Json>()},
    {"load_schedule", Mode::Async, load_schedule, "Answers the current schedule.",
     contract<NoArgs, Schedule>(), STAGE_WINDOW},
    {"load_service", Mode::Async, load_service, "Answers a saved service by id.",
     contract<ServiceIdArgs, Schedule>()},
    {"save_recovery", Mode::Async, save_recovery_command, "Stores the console's crash-recovery data.",
     contract<RecoveryArgs>()},
    {"save_schedule", Mode::Async, save_schedule, "Stores the current schedule.", contract<ScheduleArgs>()},
    {"save_service", Mode::Async, save_service, "Stores a service, new or changed.",
     contract<ScheduleArgs>()},
    {"save_settings", Mode::Async, save_settings_command,
     "Stores the presentation settings and applies them.", contract<SettingsArgs>()},
};

}  // namespace

// The span views a constexpr array with static storage, so callers may keep it for the whole run.
std::span<CommandEntry const> schedule_commands() { return SCHEDULE_COMMANDS; }

}  // namespace qv
