// Handlers of the presentation library: read the arguments into records, call
// the presentation store, write the result. Deleting a deck also decides what
// becomes of its slide-picture folder, which may still be on air, in a saved
// service or in a scene; the start-up sweep settles the folders left behind.
#include "commands/studio_pres/studio_pres_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "app/app_state.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "model/custom_presentation.hpp"
#include "model/slide_template.hpp"
#include "output/display_state.hpp"
#include "output/output_bus.hpp"
#include "store/media_schedule_store.hpp"
#include "store/presentation_store.hpp"
#include "store/schedule_store.hpp"
#include "store/store_errors.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

struct PresentationArgs {
    CustomPresentation presentation;
};
struct TemplateArgs {
    SlideTemplate slide_template;
};
struct IdArgs {
    std::string id;
};

json::TypeOps const& json_ops(json::Tag<PresentationArgs>) {
    static json::TypeOps const ops = json::record<PresentationArgs>(
        "PresentationArgs", {json::field("presentation", &PresentationArgs::presentation)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<TemplateArgs>) {
    static json::TypeOps const ops =
        json::record<TemplateArgs>("TemplateArgs", {json::field("template", &TemplateArgs::slide_template)});
    return ops;
}
json::TypeOps const& json_ops(json::Tag<IdArgs>) {
    static json::TypeOps const ops = json::record<IdArgs>("IdArgs", {json::field("id", &IdArgs::id)});
    return ops;
}

// Whether a compact JSON text shows anything of the deck: one of its slides, or
// a picture or video inside its folder (a scene zone, a prop, a media item, a
// copy of the deck that still points at the original's pictures).
bool text_refers_to_deck(std::string_view text, std::string_view id) {
    std::string const slide = "\"presentation_id\":\"" + std::string(id) + "\"";
    std::string const folder = "presentations/" + std::string(id);
    std::string const windows_folder = "presentations\\\\" + std::string(id);
    return text.find(slide) != std::string_view::npos || text.find(folder) != std::string_view::npos ||
           text.find(windows_folder) != std::string_view::npos;
}

// A stored document in the compact form the test above reads; a text that no
// longer parses is searched as it is.
std::string compact_document(std::string const& text) {
    auto value = json::parse(text);
    return value ? json::write_compact(*value) : text;
}

// Everything that may still show a deck, as compact texts: the items live and
// staged on the primary output and each bus, the current service, every saved
// service, every scene and every stored deck.
std::vector<std::string> texts_in_use(AppState& state) {
    std::vector<std::string> texts;
    auto collect = [&](DisplayState const& display) {
        if (auto live = display.live()) texts.push_back(json::to_compact(*live));
        if (auto staged = display.staged()) texts.push_back(json::to_compact(*staged));
    };
    if (state.display) collect(*state.display);
    if (state.output_buses) {
        for (auto const& bus : state.output_buses->list()) {
            if (bus.primary) continue;
            if (auto display = state.output_buses->find(bus.id)) collect(*display);
        }
    }
    auto& store = *state.store;
    if (auto schedule = load_current_schedule(store)) texts.push_back(json::to_compact(*schedule));
    for (auto table : {DocumentTable::Services, DocumentTable::Scenes, DocumentTable::Presentations}) {
        auto documents = load_documents(store.db(), table);
        if (!documents) {
            append_app_log(documents.error().message);
            continue;
        }
        for (auto const& document : *documents) texts.push_back(compact_document(document.data));
    }
    return texts;
}

bool deck_in_use(std::vector<std::string> const& texts, std::string_view id) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](std::string const& text) { return text_refers_to_deck(text, id); });
}

// Deletes and the start-up sweep read and rewrite the list of kept folders.
std::mutex& deck_folders_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Removes the folders among `candidates` (and those kept by earlier deletes)
// that belong to no stored deck and that nothing shows any more; the others are
// remembered for a later delete: pictures never vanish from a screen, a saved
// service or a scene.
Result<void> settle_deck_folders(AppState& state, std::vector<std::string> candidates,
                                 std::string_view deleted_id) {
    std::lock_guard lock(deck_folders_mutex());
    auto& store = *state.store;
    auto pending = TRY(pending_presentation_folders(store.db()));
    for (auto& id : candidates) {
        if (presentation_media_folder(store, id) &&
            std::find(pending.begin(), pending.end(), id) == pending.end())
            pending.push_back(std::move(id));
    }
    auto const texts = texts_in_use(state);
    std::vector<std::string> still_kept;
    for (auto const& id : pending) {
        // A deck saved again under the same id owns its folder once more.
        auto row = load_studio_presentation_core(store.db(), id);
        if (row || row.error().kind != ErrorKind::NotFound) continue;
        if (deck_in_use(texts, id)) {
            if (auto folder = presentation_media_folder(store, id); folder && id == deleted_id)
                append_app_log(store_errors::presentation_folder_kept(id, *folder));
            still_kept.push_back(id);
            continue;
        }
        remove_presentation_folder(store, id);
    }
    return set_pending_presentation_folders(store.db(), still_kept);
}

// The deck folders on disk: media/presentations/<uuid>, never a link.
std::vector<std::string> deck_folders_on_disk(MediaScheduleStore const& store) {
    std::vector<std::string> ids;
    std::error_code failure;
    for (std::filesystem::directory_iterator entry(store.media_dir() / "presentations", failure), end;
         !failure && entry != end; entry.increment(failure)) {
        std::error_code ignored;
        auto name = entry->path().filename().string();
        if (!is_uuid_text(name) || entry->is_symlink(ignored) || !entry->is_directory(ignored)) continue;
        ids.push_back(std::move(name));
    }
    return ids;
}

Result<Reply> list_studio_presentations(AppState& state, CommandCall const&) {
    return Reply::of(TRY(list_studio_presentations_core(state.store->db())));
}

Result<Reply> save_studio_presentation(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<PresentationArgs>());
    TRY(save_presentation(*state.store, args.presentation, unix_now_secs()));
    return Reply::null();
}

Result<Reply> load_studio_presentation(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<IdArgs>());
    return Reply::of(TRY(load_studio_presentation_core(state.store->db(), args.id)));
}

Result<Reply> delete_studio_presentation(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<IdArgs>());
    TRY(delete_presentation_row(*state.store, args.id));
    // The folder's fate never fails the delete: the row is gone either way.
    if (auto settled = settle_deck_folders(state, {args.id}, args.id); !settled)
        append_app_log(settled.error().message);
    return Reply::null();
}

Result<Reply> list_slide_templates_command(AppState& state, CommandCall const&) {
    return Reply::of(TRY(list_slide_templates(state.store->db())));
}

Result<Reply> save_slide_template_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<TemplateArgs>());
    return Reply::of(TRY(save_slide_template(*state.store, std::move(args.slide_template))));
}

Result<Reply> delete_slide_template_command(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<IdArgs>());
    TRY(delete_slide_template(*state.store, args.id));
    return Reply::null();
}

using PresentationSummaries = std::vector<PresentationSummary>;
using Templates = std::vector<SlideTemplate>;

constexpr CommandEntry STUDIO_PRES_COMMANDS[] = {
    {"delete_slide_template", Mode::Async, delete_slide_template_command, "Deletes a saved slide template.",
     contract<IdArgs>()},
    {"delete_studio_presentation", Mode::Async, delete_studio_presentation,
     "Deletes a presentation and, once unused, its slide pictures.", contract<IdArgs>()},
    {"list_slide_templates", Mode::Async, list_slide_templates_command,
     "Lists the saved slide templates by name.", contract<NoArgs, Templates>()},
    {"list_studio_presentations", Mode::Async, list_studio_presentations, "Lists the presentations by name.",
     contract<NoArgs, PresentationSummaries>(), STAGE_WINDOW},
    {"load_studio_presentation", Mode::Async, load_studio_presentation,
     "Answers a stored presentation by id.", contract<IdArgs, CustomPresentation>()},
    {"save_slide_template", Mode::Async, save_slide_template_command,
     "Stores a slide template and answers it with its id.", contract<TemplateArgs, SlideTemplate>()},
    {"save_studio_presentation", Mode::Async, save_studio_presentation,
     "Stores a presentation, new or changed.", contract<PresentationArgs>()},
};

}  // namespace

std::span<CommandEntry const> studio_pres_commands() { return STUDIO_PRES_COMMANDS; }

void sweep_unused_deck_folders(AppState& state) {
    if (!state.store) return;
    if (auto settled = settle_deck_folders(state, deck_folders_on_disk(*state.store), {}); !settled)
        append_app_log(settled.error().message);
}

}  // namespace qv
