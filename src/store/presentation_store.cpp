// Deck and slide-template operations over the store helpers.
#include "store/presentation_store.hpp"

#include <cctype>
#include <mutex>

#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "json/json_errors.hpp"
#include "json/top_level_scan.hpp"
#include "model/display_item.hpp"
#include "store/set_aside.hpp"
#include "store/store_errors.hpp"
#include "store/store_helpers.hpp"
#include "store/text_case.hpp"

namespace qv {
namespace {

constexpr std::string_view PENDING_FOLDERS_KEY = "pending_presentation_folders";

// One save per table at a time: reading the old document, keeping it aside and
// replacing it belong together.
std::mutex& presentation_save_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::mutex& template_save_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The written text must read back, or the next load would lose the document.
template <class T>
Result<void> check_reads_back(std::string const& text, std::string_view what) {
    auto reread = json::from_text<T>(text);
    if (!reread) return Error::invalid(store_errors::written_form_unreadable(what, reread.error().message));
    return {};
}

// Replaces the document of `id`, first keeping aside an old text that no longer reads.
// `what` names the record in the operator's sentences; `stem` names the kept file.
template <class T>
Result<void> replace_document(MediaScheduleStore& store, DocumentTable table, std::string_view what,
                              std::string_view stem, std::string_view id, std::string const& text) {
    auto previous = TRY(load_document(store.db(), table, id));
    if (previous) {
        auto old = load_or_set_aside<T>(
            store, stem, *previous, [](std::string_view old_text) { return json::from_text<T>(old_text); },
            [&](std::filesystem::path const& kept) {
                return store_errors::document_set_aside(what, id, kept);
            });
        if (old.not_kept)
            return Error::io(store_errors::document_not_replaced(what, id, old.not_kept->message));
    }
    return upsert_document(store.db(), table, id, text);
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool is_hyphenated_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t index = 0; index < text.size(); ++index) {
        bool const hyphen_place = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen_place ? text[index] != '-' : !is_hex(text[index])) return false;
    }
    return true;
}

}  // namespace

std::optional<PresentationSummary> summarize_presentation_document(std::string_view row_id,
                                                                   std::string_view text) {
    auto scan = json::scan_top_level(text);
    if (!scan) return std::nullopt;
    PresentationSummary summary{std::string(row_id), "Untitled", 0, 0, 0};
    if (scan->root != json::ScannedKind::Object) return summary;
    auto const& members = scan->members;
    if (auto name = members.find("name");
        name != members.end() && name->second.kind == json::ScannedKind::String)
        summary.name = name->second.text;
    if (auto slides = members.find("slides");
        slides != members.end() && slides->second.kind == json::ScannedKind::Array)
        summary.slide_count = static_cast<std::uint32_t>(slides->second.length);
    // A version beyond 32 bits keeps its low bits, as the record's integer would.
    if (auto version = members.find("version");
        version != members.end() && version->second.kind == json::ScannedKind::Unsigned)
        summary.version = static_cast<std::uint32_t>(version->second.unsigned_value);
    if (auto updated = members.find("updated_at");
        updated != members.end() && updated->second.kind == json::ScannedKind::Unsigned)
        summary.updated_at = updated->second.unsigned_value;
    return summary;
}

Result<std::vector<ListedPresentation>> list_studio_presentation_documents(Database& db) {
    auto documents = TRY(load_documents(db, DocumentTable::Presentations));
    std::vector<ListedPresentation> listed;
    listed.reserve(documents.size());
    for (auto& document : documents) {
        auto summary = summarize_presentation_document(document.id, document.data);
        if (summary) listed.push_back({std::move(*summary), std::move(document.data)});
    }
    sort_by_lower_name(
        listed, [](ListedPresentation const& entry) -> std::string const& { return entry.summary.name; });
    return listed;
}

Result<std::vector<PresentationSummary>> list_studio_presentations_core(Database& db) {
    auto listed = TRY(list_studio_presentation_documents(db));
    std::vector<PresentationSummary> summaries;
    summaries.reserve(listed.size());
    for (auto& entry : listed) summaries.push_back(std::move(entry.summary));
    return summaries;
}

Result<CustomPresentation> load_studio_presentation_core(Database& db, std::string_view id) {
    auto stored = TRY(load_document(db, DocumentTable::Presentations, id));
    if (!stored) return Error::not_found(store_errors::presentation_not_found(id));
    return json::from_text<CustomPresentation>(*stored);
}

namespace {

// Whether every free value of the deck stays within the reader's nesting limit where
// the document puts it. The deck's other values always read back (numbers are finite,
// texts are UTF-8), so this walk stands for reading a large document again after
// writing it.
bool deck_nests_too_deep(CustomPresentation const& presentation) {
    // Levels that enclose each free value in the document: the document itself, then
    // the slide list and a slide, then an element list and an element.
    constexpr std::size_t IN_DOCUMENT = 1, IN_SLIDE = 3, IN_ELEMENT = 5;
    auto deeper = [](std::optional<Json> const& value, std::size_t levels) {
        return value && nests_deeper_than_reader_allows(*value, levels);
    };
    if (deeper(presentation.theme, IN_DOCUMENT) || deeper(presentation.masters, IN_DOCUMENT)) return true;
    for (auto const& slide : presentation.slides) {
        if (deeper(slide.background, IN_SLIDE) || deeper(slide.transition, IN_SLIDE)) return true;
        for (auto const& element : slide.elements) {
            if (nests_deeper_than_reader_allows(element.content, IN_ELEMENT) ||
                deeper(element.entrance, IN_ELEMENT) || deeper(element.border, IN_ELEMENT))
                return true;
        }
    }
    return false;
}

}  // namespace

Result<void> save_presentation(MediaScheduleStore& store, CustomPresentation const& presentation,
                               std::uint64_t updated_at) {
    if (deck_nests_too_deep(presentation)) {
        return Error::invalid(
            store_errors::written_form_unreadable("presentation", json::errors::RECURSION_LIMIT));
    }
    auto text = json::to_pretty(presentation_document(presentation, updated_at));
    std::lock_guard lock(presentation_save_mutex());
    return replace_document<CustomPresentation>(store, DocumentTable::Presentations, "presentation",
                                                "presentation", presentation.id, text);
}

Result<void> delete_presentation_row(MediaScheduleStore& store, std::string_view id) {
    return delete_document(store.db(), DocumentTable::Presentations, id);
}

bool is_uuid_text(std::string_view id) {
    if (id.size() == 32) {
        for (char c : id)
            if (!is_hex(c)) return false;
        return true;
    }
    if (id.size() == 38 && id.front() == '{' && id.back() == '}') return is_hyphenated_uuid(id.substr(1, 36));
    constexpr std::string_view URN = "urn:uuid:";
    if (id.size() == URN.size() + 36 && id.substr(0, URN.size()) == URN)
        return is_hyphenated_uuid(id.substr(URN.size()));
    return is_hyphenated_uuid(id);
}

std::optional<std::filesystem::path> presentation_media_folder(MediaScheduleStore const& store,
                                                               std::string_view id) {
    if (!is_uuid_text(id)) return std::nullopt;
    return store.media_dir() / "presentations" / std::string(id);
}

void remove_presentation_folder(MediaScheduleStore const& store, std::string_view id) {
    auto folder = presentation_media_folder(store, id);
    if (!folder) return;
    std::error_code failure;
    std::filesystem::remove_all(*folder, failure);
    if (failure) append_app_log(store_errors::presentation_folder_not_removed(*folder, failure.message()));
}

Result<std::vector<std::string>> pending_presentation_folders(Database& db) {
    auto stored = TRY(kv_get(db, PENDING_FOLDERS_KEY));
    if (!stored) return std::vector<std::string>{};
    // A list this store wrote; one that no longer reads is started afresh.
    auto ids = json::from_text<std::vector<std::string>>(*stored);
    return ids ? std::move(*ids) : std::vector<std::string>{};
}

Result<void> set_pending_presentation_folders(Database& db, std::vector<std::string> const& ids) {
    return kv_set(db, PENDING_FOLDERS_KEY, json::to_pretty(ids));
}

Result<std::vector<SlideTemplate>> list_slide_templates(Database& db) {
    auto documents = TRY(load_documents(db, DocumentTable::SlideTemplates));
    std::vector<SlideTemplate> templates;
    templates.reserve(documents.size());
    for (auto const& document : documents) {
        auto slide_template = json::from_text<SlideTemplate>(document.data);
        if (slide_template) templates.push_back(std::move(*slide_template));
    }
    sort_by_lower_name(templates,
                       [](SlideTemplate const& entry) -> std::string const& { return entry.name; });
    return templates;
}

Result<SlideTemplate> save_slide_template(MediaScheduleStore& store, SlideTemplate slide_template) {
    // new_uuid_v4 always answers a whole id (it falls back to another random
    // source), so nothing is stored under an empty or partial one.
    if (slide_template.id.empty()) slide_template.id = new_uuid_v4();
    auto text = json::to_pretty(slide_template);
    TRY(check_reads_back<SlideTemplate>(text, "slide template"));
    std::lock_guard lock(template_save_mutex());
    TRY(replace_document<SlideTemplate>(store, DocumentTable::SlideTemplates, "slide template",
                                        "slide-template", slide_template.id, text));
    return slide_template;
}

Result<void> delete_slide_template(MediaScheduleStore& store, std::string_view id) {
    return delete_document(store.db(), DocumentTable::SlideTemplates, id);
}

}  // namespace qv
