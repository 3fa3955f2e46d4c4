// Handlers of the utility family: each reads its arguments, calls its module in
// this folder, and writes the result.
#include "commands/misc/misc_commands.hpp"

#include "app/app_state.hpp"
#include "app/font_list.hpp"
#include "app/hymn_library.hpp"
#include "app/json_files.hpp"
#include "app/shell_services.hpp"
#include "app/system_figures.hpp"
#include "app/utility_errors.hpp"
#include "app/workspace_values.hpp"
#include "base/paths.hpp"
#include "base/utf8.hpp"
#include "engine_jobs/rtmp_session.hpp"

namespace qv {

namespace {

Result<std::filesystem::path> data_dir_of(AppState const& state) {
    if (!state.data_dir.empty()) return state.data_dir;
    return default_data_dir();
}

// Processor use is measured between two calls, so the sampler outlives them.
MetricsSampler& metrics_sampler() {
    // Created on the first call and shared by all callers, so a measured interval starts at the
    // previous sample, whoever asked for it.
    static MetricsSampler sampler;
    return sampler;
}

struct WorkspaceKeyArgs {
    std::string key;
};
struct SaveWorkspaceArgs {
    std::string key;
    // Because null is a value here, saving null is a normal save and not a missing argument.
    Json value;  // any JSON value, null included
};
struct PathArgs {
    std::string path;
};
struct WriteTextFileArgs {
    std::string path;
    std::string content;
};

// The overloads are chosen by tag type. Each keeps its record in a function-local static that is
// built once, so handing out a reference is fine.
json::TypeOps const& json_ops(json::Tag<WorkspaceKeyArgs>) {
    static json::TypeOps const ops =
        json::record<WorkspaceKeyArgs>("WorkspaceKeyArgs", {
                                                               json::field("key", &WorkspaceKeyArgs::key),
                                                           });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<SaveWorkspaceArgs>) {
    static json::TypeOps const ops = json::record<SaveWorkspaceArgs>(
        "SaveWorkspaceArgs", {
                                 json::field("key", &SaveWorkspaceArgs::key),
                                 json::field("value", &SaveWorkspaceArgs::value),
                             });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<PathArgs>) {
    static json::TypeOps const ops =
        json::record<PathArgs>("PathArgs", {
                                               json::field("path", &PathArgs::path),
                                           });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<WriteTextFileArgs>) {
    static json::TypeOps const ops = json::record<WriteTextFileArgs>(
        "WriteTextFileArgs", {
                                 json::field("path", &WriteTextFileArgs::path),
                                 json::field("content", &WriteTextFileArgs::content),
                             });
    return ops;
}

Result<Reply> get_app_data_dir(AppState& state, CommandCall const&) {
    auto const folder = TRY(data_dir_of(state));
    // A folder name may hold bytes that aren't valid UTF-8, which a JSON reply can't carry. The
    // repair puts U+FFFD in their place, so a name with the byte 0xFF comes back readable but no
    // longer names the same folder.
    return Reply::of(utf8::lossy(folder.string()));
}

Result<Reply> get_hymn_library(AppState& state, CommandCall const&) {
    return Reply::of(TRY(load_hymn_songs(state)));
}

Result<Reply> list_fonts(AppState& state, CommandCall const&) {
    auto const folder = TRY(data_dir_of(state));
    // The fonts are looked for in the fonts folder below the data folder, so a data folder that
    // can't be determined ends the command before any listing.
    return Reply::of(TRY(list_font_families(folder / "fonts")));
}

Result<Reply> load_workspace(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<WorkspaceKeyArgs>());
    // A load error is answered as an error, which a caller can tell apart from the null that
    // stands for a key with no stored value.
    return Reply::of(TRY(load_workspace_value(*state.store, args.key)));
}

Result<Reply> read_text_file(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PathArgs>());
    // The protected folders are worked out from the state for each call and passed along with the
    // path, so the file module can judge the path itself. Writing does the same.
    return Reply::of(TRY(read_json_text_file(args.path, protected_folders_of(state))));
}

Result<Reply> restart_application(AppState& state, CommandCall const&) {
    // The shell may be absent, and then the caller gets an error instead of a reply that would
    // suggest a restart is coming.
    if (!state.shell) return Error::internal(utility_errors::restart_without_shell());
    // This is a request: the handler goes on to answer null once the shell has taken it.
    state.shell->request_restart();
    return Reply::null();
}

Result<Reply> save_workspace(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SaveWorkspaceArgs>());
    // The value is stored as read, without a look at its shape. The reply is null after a
    // successful save and carries no copy of the value.
    TRY(save_workspace_value(*state.store, args.key, args.value));
    return Reply::null();
}

// Needs neither the state nor the arguments, and has no error path of its own.
Result<Reply> system_info(AppState&, CommandCall const&) { return Reply::of(collect_system_info()); }

Result<Reply> system_metrics(AppState& state, CommandCall const&) {
    // Without a session registry the count is 0, so the figures can still be sampled. With two
    // sessions registered, sample receives 2.
    return Reply::of(metrics_sampler().sample(state.rtmp_sessions ? state.rtmp_sessions->size() : 0));
}

Result<Reply> write_text_file(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<WriteTextFileArgs>());
    // Path and content are both strings, so swapping them would compile. The order has to match
    // write_json_text_file.
    TRY(write_json_text_file(args.path, args.content, protected_folders_of(state)));
    return Reply::null();
}

// system_info starts the media engine and waits for it, so it runs off the main
// thread; system_metrics reads a few /proc files and stays inline.
constexpr CommandEntry MISC_COMMANDS[] = {
    {"get_app_data_dir", Mode::Async, get_app_data_dir, "Answers the application data folder.",
     contract<NoArgs, std::string>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"get_hymn_library", Mode::Async, get_hymn_library, "Answers the hymns shipped in the resource folder.",
     contract<NoArgs, std::vector<Song>>(), STAGE_WINDOW},
    {"list_fonts", Mode::Async, list_fonts, "Lists the operator's font files by family.",
     contract<NoArgs, std::vector<FontFamily>>(), STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"load_workspace", Mode::Async, load_workspace, "Answers a stored workspace value, or null.",
     contract<WorkspaceKeyArgs, Json>(), STAGE_WINDOW},
    {"read_text_file", Mode::Async, read_text_file, "Reads a JSON file the operator picked.",
     contract<PathArgs, std::string>()},
    {"restart_application", Mode::Inline, restart_application, "Restarts the application.",
     contract<NoArgs>()},
    {"save_workspace", Mode::Async, save_workspace, "Stores a workspace value.",
     contract<SaveWorkspaceArgs>()},
    {"system_info", Mode::Async, system_info, "Describes the computer and the media engine.",
     contract<NoArgs, SystemInfo>()},
    {"system_metrics", Mode::Inline, system_metrics, "Answers processor, memory and disk use.",
     contract<NoArgs, SystemMetrics>()},
    {"write_text_file", Mode::Async, write_text_file, "Writes a JSON file the operator picked, atomically.",
     contract<WriteTextFileArgs>()},
};

}  // namespace

// The view refers to the static table above and needs no owner.
std::span<CommandEntry const> misc_commands() { return MISC_COMMANDS; }

}  // namespace qv
