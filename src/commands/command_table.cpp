// Merges the families into one table sorted by name. Each family's rows are
// constexpr and sorted already; the merge happens once, on first use.
#include "commands/command_table.hpp"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <vector>

#include "commands/ai_presentations/ai_presentations_commands.hpp"
#include "commands/ai_scripture/ai_scripture_commands.hpp"
#include "commands/backup/backup_commands.hpp"
#include "commands/bible/bible_commands.hpp"
#include "commands/capture/capture_commands.hpp"
#include "commands/dashboard/dashboard_commands.hpp"
#include "commands/lower_thirds/lower_third_commands.hpp"
#include "commands/media/media_commands.hpp"
#include "commands/misc/misc_commands.hpp"
#include "commands/output/bus_commands.hpp"
#include "commands/output/display_commands.hpp"
#include "commands/output/outputs_commands.hpp"
#include "commands/pptx/pptx_commands.hpp"
#include "commands/prayer_docx/prayer_docx_commands.hpp"
#include "commands/program_audio/program_audio_commands.hpp"
#include "commands/recordings/recording_commands.hpp"
#include "commands/remote_operator/remote_commands.hpp"
#include "commands/rtmp_packets/rtmp_commands.hpp"
#include "commands/scenes/scene_commands.hpp"
#include "commands/schedule/schedule_commands.hpp"
#include "commands/songs/song_commands.hpp"
#include "commands/streaming/broadcast_commands.hpp"
#include "commands/studio_pres/studio_pres_commands.hpp"
#include "commands/theme/theme_commands.hpp"
#include "commands/windows/windows_commands.hpp"

namespace qv {

namespace {

// Collects the command rows of the families into one vector, sorts it by name and finds single
// rows in it by bisection. The family functions supply spans, merge_families copies their rows,
// and command_table keeps the result in a static that later calls share. The sort and find_command
// order names by the same byte comparison and have to change together. Nothing alters the vector
// once it is built, so pointers to its rows can be held by queued work.
std::vector<CommandEntry> merge_families() {
    // One family per line, so that adding a family touches one line.
    // clang-format off
    std::initializer_list<std::span<CommandEntry const>> const families = {
        bible_commands(),
        schedule_commands(),
        windows_commands(),
        misc_commands(),
        display_commands(),
        bus_commands(),
        outputs_commands(),
        scene_commands(),
        lower_third_commands(),
        backup_commands(),
        dashboard_commands(),
        theme_commands(),
        capture_commands(),
        song_commands(),
        remote_commands(),
        studio_pres_commands(),
        ai_presentations_commands(),
        prayer_docx_commands(),
        pptx_commands(),
        media_commands(),
        program_audio_commands(),
        recording_commands(),
        ai_scripture_commands(),
        broadcast_commands(),
        rtmp_commands(),
    };
    // clang-format on
    std::vector<CommandEntry> table;
    // The copies are shallow: a row's name and summary are string views, so the text behind them
    // must last as long as the table.
    for (auto family : families) table.insert(table.end(), family.begin(), family.end());
    // Rows with equal names keep the order of the family list, and the lookup returns the first of
    // them; a name in both bible_commands and schedule_commands would run the bible row.
    std::stable_sort(table.begin(), table.end(),
                     [](CommandEntry const& a, CommandEntry const& b) { return a.name < b.name; });
    return table;
}

}  // namespace

std::span<CommandEntry const> command_table() {
    // C++ initialises a local static once even when several threads arrive together, so first use
    // needs no lock.
    static std::vector<CommandEntry> const table = merge_families();
    return table;
}

// The table passed in must already be sorted by name; in an unsorted one an existing command may
// not be found.
CommandEntry const* find_command(std::span<CommandEntry const> table, std::string_view name) {
    auto it =
        std::lower_bound(table.begin(), table.end(), name,
                         [](CommandEntry const& entry, std::string_view key) { return entry.name < key; });
    // Bisection may stop at a longer name: "platform_sync" lands on "platform_sync_pull" if
    // nothing sorts between them, and the comparison of full names rejects it.
    if (it == table.end() || it->name != name) return nullptr;
    return &*it;
}

}  // namespace qv
