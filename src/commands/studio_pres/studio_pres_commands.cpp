// Handlers of the presentation library: read the arguments into records, call
// the presentation store, write the result. Deleting a deck also decides what
// becomes of its slide-picture folder, which may still be on air.
#include "commands/studio_pres/studio_pres_commands.hpp"

#include <algorithm>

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

// Whether an item shows anything of the deck: one of its slides, or a picture
// or video inside its folder (a scene zone, a media item).
bool refers_to_deck(DisplayItem const& item, std::string_view id) {
    if (auto const* slide = std::get_if<CustomSlideData>(&item); slide && slide->presentation_id == id)
        return true;
    std::string const text = json::to_compact(item);
    std::string const folder = "presentations/" + std::string(id);
    std::string const windows_folder = "presentations\\\\" + std::string(id);
    return text.find(folder) != std::string::npos || text.find(windows_folder) != std::string::npos;
}

// Every item on air or waiting: live and staged on the primary output and each
// bus, and the entries of the current schedule.
std::vector<DisplayItem> items_in_use(AppState& state) {
    std::vector<DisplayItem> items;
    auto collect = [&](DisplayState const& display) {
        if (auto live = display.live()) items.push_back(std::move(*live));
        if (auto staged = display.staged()) items.push_back(std::move(*staged));
    };
    if (state.display) collect(*state.display);
    if (state.output_buses) {
        for (auto const& bus : state.output_buses->list()) {
            if (bus.primary) continue;
            if (auto display = state.output_buses->find(bus.id)) collect(*display);
        }
    }
    if (auto schedule = load_current_schedule(*state.store)) {
        for (auto& entry : schedule->items) items.push_back(std::move(entry.item));
    }
    return items;
}

bool deck_in_use(std::vector<DisplayItem> const& items, std::string_view id) {
    return std::any_of(items.begin(), items.end(),
                       [&](DisplayItem const& item) { return refers_to_deck(item, id); });
}

// Removes the folders of deleted decks that nothing shows any more, and keeps
// `id`'s while something does: pictures never vanish from a screen mid-service.
Result<void> settle_deck_folders(AppState& state, std::string_view deleted_id) {
    auto& store = *state.store;
    auto pending = TRY(pending_presentation_folders(store.db()));
    if (presentation_media_folder(store, deleted_id) &&
        std::find(pending.begin(), pending.end(), deleted_id) == pending.end()) {
        pending.emplace_back(deleted_id);
    }
    auto const items = items_in_use(state);
    std::vector<std::string> still_kept;
    for (auto const& id : pending) {
        // A deck saved again under the same id owns its folder once more.
        auto row = load_studio_presentation_core(store.db(), id);
        if (row || row.error().kind != ErrorKind::NotFound) continue;
        if (deck_in_use(items, id)) {
            if (auto folder = presentation_media_folder(store, id); folder && id == deleted_id)
                append_app_log(store_errors::presentation_folder_kept(id, *folder));
            still_kept.push_back(id);
            continue;
        }
        remove_presentation_folder(store, id);
    }
    return set_pending_presentation_folders(store.db(), still_kept);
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
    if (auto settled = settle_deck_folders(state, args.id); !settled) append_app_log(settled.error().message);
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

using Summaries = std::vector<PresentationSummary>;
using Templates = std::vector<SlideTemplate>;

constexpr CommandEntry STUDIO_PRES_COMMANDS[] = {
    {"delete_slide_template", Mode::Async, delete_slide_template_command, "Deletes a saved slide template.",
     contract<IdArgs>()},
    {"delete_studio_presentation", Mode::Async, delete_studio_presentation,
     "Deletes a presentation and, once unused, its slide pictures.", contract<IdArgs>()},
    {"list_slide_templates", Mode::Async, list_slide_templates_command,
     "Lists the saved slide templates by name.", contract<NoArgs, Templates>()},
    {"list_studio_presentations", Mode::Async, list_studio_presentations, "Lists the presentations by name.",
     contract<NoArgs, Summaries>(), STAGE_WINDOW},
    {"load_studio_presentation", Mode::Async, load_studio_presentation,
     "Answers a stored presentation by id.", contract<IdArgs, CustomPresentation>()},
    {"save_slide_template", Mode::Async, save_slide_template_command,
     "Stores a slide template and answers it with its id.", contract<TemplateArgs, SlideTemplate>()},
    {"save_studio_presentation", Mode::Async, save_studio_presentation,
     "Stores a presentation, new or changed.", contract<PresentationArgs>()},
};

}  // namespace

std::span<CommandEntry const> studio_pres_commands() { return STUDIO_PRES_COMMANDS; }

}  // namespace qv
