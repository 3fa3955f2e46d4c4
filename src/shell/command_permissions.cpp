// The permission tables. The lists hold what each view invokes: the audience view hydrates
// from its bus's snapshot and follows events; the stage view hydrates like the console's
// store (its loads are reads) and shows the live and next items.
#include "shell/command_permissions.hpp"

#include <algorithm>

namespace qv::shell {
namespace {

// The audience renderer (output and overflow): its snapshot, the folders and configs it needs
// to draw, fonts, and two actions of its own: ending a lower third whose cycle is done and
// answering a phone camera that sends to this window.
constexpr std::string_view AUDIENCE_COMMANDS[] = {
    "get_app_data_dir", "get_settings",        "get_startup_status",  "hide_lower_third",
    "list_fonts",       "list_scenes",         "output_bus_snapshot", "outputs_list",
    "outputs_states",   "phone_camera_answer", "phone_camera_ice",    "presentation_snapshot",
};

// The capture window is an audience window that also shows the recording and stream state.
constexpr std::string_view CAPTURE_COMMANDS[] = {
    "get_app_data_dir", "get_settings",        "get_startup_status",  "hide_lower_third",
    "list_fonts",       "list_scenes",         "output_bus_snapshot", "outputs_list",
    "outputs_states",   "phone_camera_answer", "phone_camera_ice",    "presentation_snapshot",
    "recording_status", "stream_rtmp_status",
};

// The stage view: the store's loads (all reads), the live and next items, and the Bible
// reads that show the next verse.
constexpr std::string_view STAGE_COMMANDS[] = {
    "bible_fts_status",
    "get_app_data_dir",
    "get_bible_versions",
    "get_books",
    "get_chapter",
    "get_chapters",
    "get_current_item",
    "get_hymn_library",
    "get_next_verse",
    "get_prev_verse",
    "get_props",
    "get_settings",
    "get_startup_status",
    "get_verse",
    "get_verses_count",
    "list_fonts",
    "list_media",
    "list_scenes",
    "list_services",
    "list_songs",
    "list_studio_presentations",
    "load_lt_templates",
    "load_schedule",
    "load_workspace",
    "output_bus_snapshot",
    "output_buses_list",
    "outputs_list",
    "outputs_states",
    "presentation_snapshot",
};

constexpr WindowPermissions PERMISSIONS[] = {
    {"main", CommandAccess::All, {}},
    {"output", CommandAccess::Listed, AUDIENCE_COMMANDS},
    {"overflow", CommandAccess::Listed, AUDIENCE_COMMANDS},
    {"capture", CommandAccess::Listed, CAPTURE_COMMANDS},
    {"stage", CommandAccess::Listed, STAGE_COMMANDS},
    {"design", CommandAccess::None, {}},
    {"studio", CommandAccess::None, {}},
};

}  // namespace

std::span<WindowPermissions const> window_permissions() { return PERMISSIONS; }

bool window_may_run(std::string_view window_label, std::string_view command) {
    for (auto const& window : PERMISSIONS) {
        if (window.label != window_label) continue;
        switch (window.access) {
            case CommandAccess::All:
                return true;
            case CommandAccess::None:
                return false;
            case CommandAccess::Listed:
                return std::binary_search(window.commands.begin(), window.commands.end(), command);
        }
    }
    return false;
}

std::string command_refused(std::string_view window_label, std::string_view command) {
    return "The window '" + std::string(window_label) + "' may not run the command " + std::string(command) +
           ".";
}

}  // namespace qv::shell
