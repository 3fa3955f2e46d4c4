// The handler of the prayer-guide import: reads the arguments, runs the import
// against the shared Bible store and answers the guide. It stores nothing.
#include "commands/prayer_docx/prayer_docx_commands.hpp"

#include "app/app_state.hpp"
#include "documents/prayer_docx_reader.hpp"
#include "model/prayer_guide.hpp"

namespace qv {
namespace {

struct PrayerDocxArgs {
    std::string path;
    std::string version;
};

json::TypeOps const& json_ops(json::Tag<PrayerDocxArgs>) {
    static json::TypeOps const ops = json::record<PrayerDocxArgs>(
        "PrayerDocxArgs",
        {json::field("path", &PrayerDocxArgs::path), json::field("version", &PrayerDocxArgs::version)});
    return ops;
}

Result<Reply> import_prayer_docx(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PrayerDocxArgs>());
    return Reply::of(TRY(import_prayer_guide(state.bible.get(), args.path, args.version)));
}

constexpr CommandEntry PRAYER_DOCX_COMMANDS[] = {
    {"import_prayer_docx", Mode::Async, import_prayer_docx,
     "Reads a .docx daily prayer guide into days of intercessions with their verses from the local Bible.",
     contract<PrayerDocxArgs, PrayerGuide>()},
};

}  // namespace

std::span<CommandEntry const> prayer_docx_commands() { return PRAYER_DOCX_COMMANDS; }

}  // namespace qv
