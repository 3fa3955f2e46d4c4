// Handlers of the utility family: each reads its arguments, calls its module in
// this folder, and writes the result.
#include "commands/misc/misc_commands.hpp"

#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "commands/misc/font_list.hpp"
#include "commands/misc/hymn_library.hpp"
#include "commands/misc/json_files.hpp"
#include "commands/misc/misc_errors.hpp"
#include "commands/misc/system_figures.hpp"
#include "commands/misc/workspace_values.hpp"
#include "main/app_state.hpp"
#include "main/shell_services.hpp"

namespace qv {

namespace {

Result<std::filesystem::path> data_dir_of(AppState const& state) {
    if (!state.data_dir.empty()) return state.data_dir;
    return default_data_dir();
}

// Import and export never reach the program's own folders: the data folder holds
// device tokens and keys, the resource folder the program's shipped files.
ProtectedFolders protected_folders_of(AppState const& state) {
    return {{state.data_dir, state.resource_dir}};
}

// Processor use is measured between two calls, so the sampler outlives them.
MetricsSampler& metrics_sampler() {
    static MetricsSampler sampler;
    return sampler;
}

Result<Json> get_app_data_dir(AppState& state, CommandCall const&) {
    auto const folder = TRY(data_dir_of(state));
    return Json(utf8::lossy(folder.string()));
}

Result<Json> get_hymn_library(AppState& state, CommandCall const&) { return TRY(load_hymn_library(state)); }

Result<Json> list_fonts(AppState& state, CommandCall const&) {
    auto const folder = TRY(data_dir_of(state));
    return json::to_value(TRY(list_font_families(folder / "fonts")));
}

Result<Json> load_workspace(AppState& state, CommandCall const& call) {
    auto const key = TRY(call.required<std::string>("key"));
    return TRY(load_workspace_value(*state.store, key));
}

Result<Json> read_text_file(AppState& state, CommandCall const& call) {
    auto const path = TRY(call.required<std::string>("path"));
    return Json(TRY(read_json_text_file(path, protected_folders_of(state))));
}

Result<Json> restart_application(AppState& state, CommandCall const&) {
    if (!state.shell) return Error::internal(misc_errors::restart_without_shell());
    state.shell->request_restart();
    return Json(nullptr);
}

Result<Json> save_workspace(AppState& state, CommandCall const& call) {
    auto const key = TRY(call.required<std::string>("key"));
    // Any JSON value, null included.
    auto const value = TRY(call.required<Json>("value"));
    TRY(save_workspace_value(*state.store, key, value));
    return Json(nullptr);
}

Result<Json> system_info(AppState&, CommandCall const&) { return json::to_value(collect_system_info()); }

Result<Json> system_metrics(AppState&, CommandCall const&) {
    // FIXME: count the running RTMP sessions once their registry is in AppState.
    return json::to_value(metrics_sampler().sample(0));
}

Result<Json> write_text_file(AppState& state, CommandCall const& call) {
    auto const path = TRY(call.required<std::string>("path"));
    auto const content = TRY(call.required<std::string>("content"));
    TRY(write_json_text_file(path, content, protected_folders_of(state)));
    return Json(nullptr);
}

// system_info starts the media engine and waits for it, so it runs off the main
// thread; system_metrics reads a few /proc files and stays inline.
constexpr CommandEntry COMMANDS[] = {
    {"get_app_data_dir", Mode::Async, get_app_data_dir, "Answers the application data folder."},
    {"get_hymn_library", Mode::Async, get_hymn_library, "Answers the hymns shipped in the resource folder."},
    {"list_fonts", Mode::Async, list_fonts, "Lists the operator's font files by family."},
    {"load_workspace", Mode::Async, load_workspace, "Answers a stored workspace value, or null."},
    {"read_text_file", Mode::Async, read_text_file, "Reads a JSON file the operator picked."},
    {"restart_application", Mode::Inline, restart_application, "Restarts the application."},
    {"save_workspace", Mode::Async, save_workspace, "Stores a workspace value."},
    {"system_info", Mode::Async, system_info, "Describes the computer and the media engine."},
    {"system_metrics", Mode::Inline, system_metrics, "Answers processor, memory and disk use."},
    {"write_text_file", Mode::Async, write_text_file, "Writes a JSON file the operator picked, atomically."},
};

}  // namespace

std::span<CommandEntry const> misc_commands() { return COMMANDS; }

}  // namespace qv
