// Handlers of the schedule family: read the arguments into records, call the
// store, write the result. The store owns every rule; nothing here touches
// SQL or files.
#include "commands/schedule/schedule_commands.hpp"

#include "main/app_state.hpp"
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

Result<Json> get_settings(AppState& state, CommandCall const&) {
    return json::to_value(state.store->live_settings().current());
}

Result<Json> save_settings_command(AppState& state, CommandCall const& call) {
    auto settings = TRY(call.required<PresentationSettings>("settings"));
    TRY(save_settings(*state.store, settings, state.display ? &state.display->revision_counter() : nullptr));
    return Json(nullptr);
}

Result<Json> load_schedule(AppState& state, CommandCall const&) {
    return json::to_value(TRY(load_current_schedule(*state.store)));
}

Result<Json> save_schedule(AppState& state, CommandCall const& call) {
    auto schedule = TRY(call.required<Schedule>("schedule"));
    TRY(save_current_schedule(*state.store, schedule));
    return Json(nullptr);
}

Result<Json> list_services(AppState& state, CommandCall const&) {
    return json::to_value(TRY(load_services(*state.store)));
}

Result<Json> load_service(AppState& state, CommandCall const& call) {
    auto id = TRY(call.required<std::string>("id"));
    return json::to_value(TRY(find_service(*state.store, id)));
}

Result<Json> save_service(AppState& state, CommandCall const& call) {
    auto schedule = TRY(call.required<Schedule>("schedule"));
    TRY(store_service(*state.store, schedule));
    return Json(nullptr);
}

Result<Json> delete_service_command(AppState& state, CommandCall const& call) {
    auto id = TRY(call.required<std::string>("id"));
    TRY(delete_service(*state.store, id));
    return Json(nullptr);
}

Result<Json> save_recovery_command(AppState& state, CommandCall const& call) {
    auto data = TRY(call.required<Json>("data"));
    TRY(save_recovery(state.data_dir, data));
    return Json(nullptr);
}

Result<Json> load_recovery_command(AppState& state, CommandCall const&) {
    return load_recovery(state.data_dir);
}

Result<Json> clear_recovery_command(AppState& state, CommandCall const&) {
    TRY(clear_recovery(state.data_dir));
    return Json(nullptr);
}

constexpr CommandEntry COMMANDS[] = {
    {"clear_recovery", Mode::Async, clear_recovery_command, "Deletes the crash-recovery file."},
    {"delete_service", Mode::Async, delete_service_command, "Deletes a saved service."},
    {"get_settings", Mode::Async, get_settings, "Answers the live presentation settings."},
    {"list_services", Mode::Async, list_services, "Lists the saved services by name."},
    {"load_recovery", Mode::Async, load_recovery_command, "Answers the crash-recovery data, or null."},
    {"load_schedule", Mode::Async, load_schedule, "Answers the current schedule."},
    {"load_service", Mode::Async, load_service, "Answers a saved service by id."},
    {"save_recovery", Mode::Async, save_recovery_command, "Stores the console's crash-recovery data."},
    {"save_schedule", Mode::Async, save_schedule, "Stores the current schedule."},
    {"save_service", Mode::Async, save_service, "Stores a service, new or changed."},
    {"save_settings", Mode::Async, save_settings_command,
     "Stores the presentation settings and applies them."},
};

}  // namespace

std::span<CommandEntry const> schedule_commands() { return COMMANDS; }

}  // namespace qv
