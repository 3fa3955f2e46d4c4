// Which window may run which of the program's commands: the console every one, the audience
// and stage windows only what their views load, the placeholder windows none.
#include "shell/command_permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "commands/command_table.hpp"
#include "shell/capabilities.hpp"
#include "shell/window_definitions.hpp"

namespace qv::shell {
namespace {

TEST(CommandPermissions, every_window_has_one_row) {
    for (auto const& definition : window_definitions()) {
        SCOPED_TRACE(std::string(definition.label));
        auto const rows = std::count_if(window_permissions().begin(), window_permissions().end(),
                                        [&](auto const& row) { return row.label == definition.label; });
        EXPECT_EQ(rows, 1);
    }
}

TEST(CommandPermissions, the_console_runs_every_command_and_the_placeholders_none) {
    for (auto const& entry : command_table()) {
        SCOPED_TRACE(std::string(entry.name));
        EXPECT_TRUE(window_may_run("main", entry.name));
        EXPECT_FALSE(window_may_run("design", entry.name));
        EXPECT_FALSE(window_may_run("studio", entry.name));
        EXPECT_FALSE(window_may_run("unknown-window", entry.name));
    }
}

// A permission is a column of a command row, so a window other than the console can never be
// granted a name that is not a command (the lists this replaced granted seven of them).
TEST(CommandPermissions, windows_are_granted_only_commands_of_the_table) {
    for (auto const& row : window_permissions()) {
        if (row.access == CommandAccess::All) continue;
        SCOPED_TRACE(std::string(row.label));
        EXPECT_FALSE(window_may_run(row.label, "no_such_command"));
        EXPECT_FALSE(window_may_run(row.label, ""));
    }
    // Every window but the console runs some command of the table, or none at all by design.
    for (auto const& row : window_permissions()) {
        if (row.access != CommandAccess::ByRow) continue;
        SCOPED_TRACE(std::string(row.label));
        auto const granted =
            std::count_if(command_table().begin(), command_table().end(),
                          [&](auto const& entry) { return window_may_run(row.label, entry.name); });
        EXPECT_GT(granted, 0);
    }
}

TEST(CommandPermissions, audience_and_stage_windows_run_only_what_their_views_load) {
    struct Case {
        char const* window;
        char const* command;
        bool allowed;
    };
    Case const cases[] = {
        {"output", "presentation_snapshot", true},
        {"output", "output_bus_snapshot", true},
        {"output", "get_settings", true},
        {"output", "get_startup_status", true},
        {"output", "list_fonts", true},
        {"output", "hide_lower_third", true},
        {"output", "go_live", false},
        {"output", "save_settings", false},
        {"output", "restart_application", false},
        {"output", "write_text_file", false},
        {"output", "toggle_output_window", false},
        {"overflow", "outputs_list", true},
        {"overflow", "delete_song", false},
        {"capture", "presentation_snapshot", true},
        {"capture", "hide_lower_third", true},
        {"capture", "go_live", false},
        {"capture", "recording_status", true},
        {"capture", "recording_start", false},
        {"output", "recording_stop_active", false},
        {"stage", "recording_status", false},
        {"stage", "load_schedule", true},
        {"stage", "get_next_verse", true},
        {"stage", "get_verse", true},
        {"stage", "output_buses_list", true},
        {"stage", "hide_lower_third", false},
        {"stage", "load_workspace", true},
        {"stage", "save_workspace", false},
        {"stage", "save_schedule", false},
        {"stage", "download_bible_db_cmd", false},
        {"stage", "list_songs", true},
        {"stage", "save_song", false},
        {"stage", "delete_song", false},
        {"output", "list_songs", false},
        {"stage", "system_info", false},
        {"stage", "list_studio_presentations", true},
        {"stage", "delete_studio_presentation", false},
        {"output", "list_studio_presentations", false},
        // The program answers the phone cameras, not the windows.
        {"output", "phone_camera_answer", false},
        {"output", "phone_camera_ice", false},
        {"overflow", "phone_camera_answer", false},
        {"capture", "phone_camera_ice", false},
        {"stage", "phone_camera_presentation", false},
        {"output", "list_phone_cameras", false},
        {"main", "phone_camera_answer", true},
        {"main", "list_phone_cameras", true},
        {"design", "get_settings", false},
        {"studio", "get_settings", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " " + c.command);
        EXPECT_EQ(window_may_run(c.window, c.command), c.allowed);
    }
    EXPECT_EQ(command_refused("output", "go_live"), "The window 'output' may not run the command go_live.");
}

// A window that shows a phone camera reads its frames from the media server, so it asks for
// the server's address; the program answers the phone, so no window answers it or relays its
// candidates, and the console alone follows the list of phones.
TEST(CommandPermissions, audience_windows_read_phone_cameras_from_the_media_server_and_answer_none) {
    for (char const* window : {"output", "overflow", "capture"}) {
        SCOPED_TRACE(window);
        EXPECT_TRUE(window_may_call(window, "plugin:media|base_url"));
        EXPECT_FALSE(window_may_run(window, "phone_camera_answer"));
        EXPECT_FALSE(window_may_run(window, "phone_camera_ice"));
        EXPECT_FALSE(window_may_run(window, "list_phone_cameras"));
    }
    EXPECT_TRUE(window_may_call("main", "plugin:media|base_url"));
    EXPECT_TRUE(window_may_run("main", "list_phone_cameras"));
}

}  // namespace
}  // namespace qv::shell
