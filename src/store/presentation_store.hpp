// The deck and slide-template library over the document tables `presentations`
// and `slide_templates`. Nothing is cached: every call reads or writes a table
// and forgets. The list and load "core" operations are shared by the console's
// commands and the remote control. A stored document that no longer reads is
// kept aside as a file before a save replaces it. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/custom_presentation.hpp"
#include "model/slide_template.hpp"
#include "store/database.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

// The deck list: one summary per stored row whose text is JSON, built from the
// top-level members only, sorted by lower-cased name (stable over the id order).
Result<std::vector<PresentationSummary>> list_studio_presentations_core(Database& db);

// The same list with each row's stored text beside its summary, for a reader that
// keeps what it derives from a deck until the text changes.
struct ListedPresentation {
    PresentationSummary summary;
    std::string text;
};
Result<std::vector<ListedPresentation>> list_studio_presentation_documents(Database& db);

// The deck stored under `id`: "Presentation '<id>' not found" when none; a
// document that does not read answers the reader's sentence with its position.
Result<CustomPresentation> load_studio_presentation_core(Database& db, std::string_view id);

// The summary of one stored document; none when the text is not JSON.
std::optional<PresentationSummary> summarize_presentation_document(std::string_view row_id,
                                                                   std::string_view text);

// Stores the deck's document (pretty) with `updated_at` under the deck's id.
Result<void> save_presentation(MediaScheduleStore& store, CustomPresentation const& presentation,
                               std::uint64_t updated_at);

// Removes the row; an id without a row is no failure.
Result<void> delete_presentation_row(MediaScheduleStore& store, std::string_view id);

// Whether `id` is a UUID in one of its standard text forms (32 hex digits, the
// 8-4-4-4-12 form, that form in braces or after "urn:uuid:").
bool is_uuid_text(std::string_view id);

// The folder of a deck's rendered slide pictures, media/presentations/<id>; none
// for an id that is not a UUID, so that no id from outside can name another path.
std::optional<std::filesystem::path> presentation_media_folder(MediaScheduleStore const& store,
                                                               std::string_view id);

// Removes a deck's picture folder; a missing folder or a failed removal is only
// logged, never a failure of the caller.
void remove_presentation_folder(MediaScheduleStore const& store, std::string_view id);

// Folders of deleted decks kept while something on air still showed them: the
// ids are remembered in kv_store until a later delete finds them unused.
Result<std::vector<std::string>> pending_presentation_folders(Database& db);
Result<void> set_pending_presentation_folders(Database& db, std::vector<std::string> const& ids);

// Templates that read, sorted like the deck list; the others are left out.
Result<std::vector<SlideTemplate>> list_slide_templates(Database& db);
// Gives an empty id a new UUID, stores the template and answers it as stored.
Result<SlideTemplate> save_slide_template(MediaScheduleStore& store, SlideTemplate slide_template);
Result<void> delete_slide_template(MediaScheduleStore& store, std::string_view id);

}  // namespace qv
