// Schedule and saved-service operations over the store helpers.
#include "store/schedule_store.hpp"

#include <algorithm>
#include <mutex>

#include "base/time.hpp"
#include "events/app_log.hpp"
#include "store/set_aside.hpp"
#include "store/store_errors.hpp"
#include "store/store_helpers.hpp"
#include "store/text_case.hpp"

namespace qv {
namespace {

// One service save at a time: the read of the old document, its keeping aside
// and the replacement belong together.
std::mutex& service_save_mutex() {
    // Not recursive: store_service and append_to_service take it once and then call
    // store_service_locked, which must not take it again.
    static std::mutex mutex;
    return mutex;
}

// The same for the current schedule.
std::mutex& schedule_save_mutex() {
    // A mutex of its own, so schedule saves and service saves do not wait for each other.
    static std::mutex mutex;
    return mutex;
}

// The written text must read back, or the stored document would be lost to
// the next load (a 32-bit value that overflowed to infinity, for one).
Result<void> check_reads_back(std::string const& text, std::string_view what) {
    // The record read here is thrown away; only its success counts. Service documents are checked
    // as Schedule too, since that is the type find_service reads them as.
    auto reread = json::from_text<Schedule>(text);
    if (!reread) {
        return Error::invalid("The " + std::string(what) +
                              " cannot be stored: its written form does not read back (" +
                              reread.error().message + ").");
    }
    return {};
}

}  // namespace

Result<Schedule> load_current_schedule(MediaScheduleStore& store) {
    auto stored = TRY(kv_get(store.db(), SCHEDULE_KEY));
    // The default stands in only for a schedule that was never saved. A stored text that does not
    // read is answered as an error instead.
    if (!stored) return default_schedule();
    return json::from_text<Schedule>(*stored);
}

Result<void> save_current_schedule(MediaScheduleStore& store, Schedule const& schedule) {
    // Text is made and checked before the lock and before the old record is looked at, so a
    // schedule that cannot be stored changes nothing and sets nothing aside.
    auto text = json::to_pretty(schedule);
    TRY(check_reads_back(text, "schedule"));
    std::lock_guard lock(schedule_save_mutex());
    auto previous = TRY(kv_get(store.db(), SCHEDULE_KEY));
    if (previous) {
        // Called for its side effect: an old text that still reads is simply replaced, one that
        // does not is first copied to a file.
        auto old = load_or_set_aside<Schedule>(
            store, "schedule", *previous,
            [](std::string_view old_text) { return json::from_text<Schedule>(old_text); },
            [](std::filesystem::path const& kept) { return store_errors::schedule_set_aside(kept); });
        // Going on without a copy would overwrite the only remaining text, so the save is refused.
        if (old.not_kept) return Error::io(store_errors::schedule_not_replaced(old.not_kept->message));
    }
    return kv_set(store.db(), SCHEDULE_KEY, text);
}

// Each field is judged alone, so one bad member does not hide the service. For example, {"name":
// 5, "items": [1, 2]} keeps the name "Untitled", counts 2 items and leaves updated_at at 0.
std::optional<ServiceSummary> summarize_service_document(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return std::nullopt;
    ServiceSummary summary{"", "Untitled", 0, 0};
    Json const& document = *parsed;
    if (!document.is_object()) return summary;
    if (auto id = document.find("id"); id != document.end() && id->is_string())
        summary.id = id->get<std::string>();
    if (auto name = document.find("name"); name != document.end() && name->is_string()) {
        summary.name = name->get<std::string>();
    }
    if (auto items = document.find("items"); items != document.end() && items->is_array()) {
        summary.item_count = items->size();
    }
    // A negative, fractional or textual time is passed over and leaves 0.
    if (auto updated = document.find("updated_at");
        updated != document.end() && updated->is_number_unsigned()) {
        summary.updated_at = updated->get<std::uint64_t>();
    }
    return summary;
}

Result<std::vector<ServiceSummary>> load_services(MediaScheduleStore& store) {
    auto documents = TRY(load_documents(store.db(), DocumentTable::Services));
    std::vector<ServiceSummary> summaries;
    summaries.reserve(documents.size());
    for (auto const& document : documents) {
        // A document that is not JSON is skipped, so it cannot keep the others from being listed.
        auto summary = summarize_service_document(document.data);
        if (summary) summaries.push_back(std::move(*summary));
    }
    sort_by_lower_name(summaries,
                       [](ServiceSummary const& summary) -> std::string const& { return summary.name; });
    return summaries;
}

Result<Schedule> find_service(MediaScheduleStore& store, std::string_view id) {
    // A database error leaves through TRY; an empty result means that the query worked but no row
    // has the id.
    auto stored = TRY(load_document(store.db(), DocumentTable::Services, id));
    if (!stored) return Error::not_found(store_errors::service_not_found(id));
    return json::from_text<Schedule>(*stored);
}

namespace {

// The store of one service; the caller holds the save lock.
Result<void> store_service_locked(MediaScheduleStore& store, Schedule const& schedule) {
    // The time is taken anew at each store. The id goes into the document and also serves as its
    // row key below.
    ServiceDocument document{schedule.id, schedule.name, schedule.items, unix_now_secs()};
    auto text = json::to_pretty(document);
    TRY(check_reads_back(text, "service"));
    // Empty for a new id, which then goes straight to the upsert.
    auto previous = TRY(load_document(store.db(), DocumentTable::Services, schedule.id));
    if (previous) {
        auto old = load_or_set_aside<Schedule>(
            store, "service", *previous,
            [](std::string_view text) { return json::from_text<Schedule>(text); },
            [&](std::filesystem::path const& kept) {
                return store_errors::service_set_aside(schedule.id, kept);
            });
        // As with the schedule, a failed copy ends the save while the old row is still intact.
        if (old.not_kept)
            return Error::io(store_errors::service_not_replaced(schedule.id, old.not_kept->message));
    }
    return upsert_document(store.db(), DocumentTable::Services, schedule.id, text);
}

}  // namespace

Result<void> store_service(MediaScheduleStore& store, Schedule const& schedule) {
    std::lock_guard lock(service_save_mutex());
    return store_service_locked(store, schedule);
}

Result<void> append_to_service(MediaScheduleStore& store, std::string_view id, ScheduleEntry entry) {
    std::lock_guard lock(service_save_mutex());
    // Read under the lock, so no other save can slip in before the store below. A missing or
    // unreadable service returns here, before anything is written.
    auto service = TRY(find_service(store, id));
    service.items.push_back(std::move(entry));
    return store_service_locked(store, service);
}

Result<void> delete_service(MediaScheduleStore& store, std::string_view id) {
    return delete_document(store.db(), DocumentTable::Services, id);
}

}  // namespace qv
