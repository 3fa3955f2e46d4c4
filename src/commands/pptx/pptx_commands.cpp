// The handlers of the rendered .pptx import: read the arguments, run the import or
// the discard against the media folder, answer. They store no record; the
// presentations workspace builds and saves the deck from the answer.
#include "commands/pptx/pptx_commands.hpp"

#include "app/app_state.hpp"
#include "documents/pptx_import.hpp"
#include "model/pptx_import.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {
namespace {

struct PptxPathArgs {
    std::string path;
};

struct PptxImportIdArgs {
    std::string id;
};

json::TypeOps const& json_ops(json::Tag<PptxPathArgs>) {
    static json::TypeOps const ops =
        json::record<PptxPathArgs>("PptxPathArgs", {json::field("path", &PptxPathArgs::path)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PptxImportIdArgs>) {
    static json::TypeOps const ops =
        json::record<PptxImportIdArgs>("PptxImportIdArgs", {json::field("id", &PptxImportIdArgs::id)});
    return ops;
}

Result<Reply> import_pptx_rendered(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PptxPathArgs>());
    return Reply::of(TRY(render_pptx_import({.media_dir = state.store->media_dir()}, args.path)));
}

Result<Reply> discard_pptx_import(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PptxImportIdArgs>());
    TRY(remove_pptx_import(state.store->media_dir(), args.id));
    return Reply::null();
}

constexpr CommandEntry PPTX_COMMANDS[] = {
    {"discard_pptx_import", Mode::Async, discard_pptx_import,
     "Removes the slide pictures of a .pptx import whose deck could not be stored.",
     contract<PptxImportIdArgs>()},
    {"import_pptx_rendered", Mode::Long, import_pptx_rendered,
     "Renders a .pptx deck into one 1920x1080 picture per slide in the media folder.",
     contract<PptxPathArgs, PptxImport>()},
};

}  // namespace

std::span<CommandEntry const> pptx_commands() { return PPTX_COMMANDS; }

}  // namespace qv
