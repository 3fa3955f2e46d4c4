// The dashboard sync cache: its key table, loading, merging and saving.
#include "store/dashboard_cache.hpp"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include "base/atomic_file.hpp"
#include "model/display_item.hpp"

namespace qv {

// Keeps a local copy of an organization's service plans and presentations, so that a pull can
// bring changes alone. load_sync_cache gives nothing whenever the file cannot be used;
// apply_pulled_lists then folds the pulled lists into the cache and stamps it with new cursors,
// the organization and the version. presentation_ids_needing_content compares the stored content
// with the summaries, so it must run after the lists are applied. store_presentation_content fills
// the gaps and save_sync_cache writes the result. Records stay raw JSON and are matched by their
// string "id".
json::TypeOps const& json_ops(json::Tag<CloudSyncCache>) {
    static json::TypeOps const ops = json::record<CloudSyncCache>(
        "CloudSyncCache", {
                              json::field("version", &CloudSyncCache::version),
                              json::field("organizationId", &CloudSyncCache::organization_id),
                              json::field("planCursor", &CloudSyncCache::plan_cursor),
                              json::field("presentationCursor", &CloudSyncCache::presentation_cursor),
                              json::field("servicePlans", &CloudSyncCache::service_plans),
                              json::field("presentations", &CloudSyncCache::presentations),
                              json::field("presentationDetails", &CloudSyncCache::presentation_details),
                              json::field("deletedPlans", &CloudSyncCache::deleted_plans),
                          });
    return ops;
}

// The deletedPlans key alone is declared with a default, an empty list; the other keys have none.
json::TypeOps const& json_ops(json::Tag<ServicePlanList>) {
    static json::TypeOps const ops = json::record<ServicePlanList>(
        "ServicePlanList", {
                               json::field("servicePlans", &ServicePlanList::service_plans),
                               json::field("deletedPlans", &ServicePlanList::deleted_plans).or_default({}),
                               json::field("cursor", &ServicePlanList::cursor),
                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PresentationList>) {
    static json::TypeOps const ops = json::record<PresentationList>(
        "PresentationList", {
                                json::field("presentations", &PresentationList::presentations),
                                json::field("cursor", &PresentationList::cursor),
                            });
    return ops;
}

namespace {

// Far beyond any organization's plans and decks; a larger file is not read.
constexpr std::uintmax_t MAX_CACHE_BYTES = std::uintmax_t{512} << 20;

// Gives nothing for a missing, oversized or unreadable file, so the caller treats all of these as
// having no cache.
std::optional<std::string> read_whole(std::filesystem::path const& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > MAX_CACHE_BYTES) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return text.str();
}

// A member that is a non-negative integer.
std::optional<std::uint64_t> unsigned_member(Json const& record, char const* key) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    // A non-negative number may be held as an unsigned or a signed integer, so both are tried: 7
    // gives 7 either way, while -1, 7.5 and "7" give nothing.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
}

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Empty
// text is blank too.
bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// One pass with an index of first positions, so a pull of any size costs its own
// length: the first stored record with an id is the one replaced or kept, and
// records appended by this merge take part in later look-ups.
template <bool Replace>
void merge_by_id(std::vector<Json>& stored, std::vector<Json> const& incoming) {
    std::unordered_map<std::string, std::size_t> first_position;
    first_position.reserve(stored.size() + incoming.size());
    for (std::size_t position = 0; position < stored.size(); ++position) {
        // try_emplace leaves an existing key alone, so for an id stored twice the earlier position
        // stays.
        if (auto id = record_id(stored[position])) first_position.try_emplace(std::move(*id), position);
    }
    for (auto const& record : incoming) {
        auto id = record_id(record);
        // An incoming record without a string id is dropped, as nothing could match it later.
        // Stored records without one stay where they are.
        if (!id) continue;
        // stored.size() is the position the record gets if it is appended just below. Example:
        // stored a, b and incoming b2 (id b), c, c2 (id c) gives a, b2, c2 when replacing and a,
        // b, c when keeping.
        auto [found, added] = first_position.try_emplace(std::move(*id), stored.size());
        if (added) {
            stored.push_back(record);
        } else if (Replace) {
            stored[found->second] = record;
        }
    }
}

// Each record lies two levels inside the cache: the cache object and its list or map.
bool holds_content_too_deep(CloudSyncCache const& cache) {
    auto too_deep = [](Json const& record) { return nests_deeper_than_reader_allows(record, 2); };
    auto detail_too_deep = [&](auto const& entry) { return too_deep(entry.second); };
    return std::any_of(cache.service_plans.begin(), cache.service_plans.end(), too_deep) ||
           std::any_of(cache.presentations.begin(), cache.presentations.end(), too_deep) ||
           std::any_of(cache.deleted_plans.begin(), cache.deleted_plans.end(), too_deep) ||
           std::any_of(cache.presentation_details.begin(), cache.presentation_details.end(), detail_too_deep);
}

}  // namespace

// Numeric ids are not converted, so a record with id 7 counts as having none.
std::optional<std::string> record_id(Json const& record) {
    if (!record.is_object()) return std::nullopt;
    auto it = record.find("id");
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An empty result means there is nothing to build on. A full pull skips the file without reading
// it, and unreadable JSON is treated like a missing file.
std::optional<CloudSyncCache> load_sync_cache(std::filesystem::path const& path,
                                              std::string_view organization_id, FullPull full) {
    if (full == FullPull::Yes) return std::nullopt;
    auto text = read_whole(path);
    if (!text) return std::nullopt;
    auto cache = json::from_text<CloudSyncCache>(*text);
    if (!cache) return std::nullopt;
    // Another organization's cache must not be merged with this one's records, and its cursors
    // would not fit this pull. A different version, older or newer, is discarded rather than
    // converted.
    if (cache->version != SYNC_CACHE_VERSION || cache->organization_id != organization_id)
        return std::nullopt;
    return std::move(cache).value();
}

// Returns no error: each failure leaves the function early, and the caller is not told that
// nothing was saved.
void save_sync_cache(std::filesystem::path const& path, CloudSyncCache const& cache) {
    // Content nested deeper than the next read takes is not saved unreadable: the
    // old cache stays, and the next pull is a full one.
    if (holds_content_too_deep(cache)) return;
    std::string const text = json::to_compact(cache);
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return;
    // Replaced whole, so a crash while saving leaves the previous cache readable; a
    // failed save costs only a fuller next pull.
    if (!write_file_atomically(path, text)) return;
}

void merge_by_id_replacing(std::vector<Json>& stored, std::vector<Json> const& incoming) {
    merge_by_id<true>(stored, incoming);
}

void merge_by_id_keeping(std::vector<Json>& stored, std::vector<Json> const& incoming) {
    merge_by_id<false>(stored, incoming);
}

// A record without a usable deletedAt counts as 0 and sorts first, so it is among the first to go
// when the list is trimmed. The sort is stable, so records with equal times keep their order.
void sort_by_deleted_at(std::vector<Json>& records) {
    std::stable_sort(records.begin(), records.end(), [](Json const& a, Json const& b) {
        return unsigned_member(a, "deletedAt").value_or(0) < unsigned_member(b, "deletedAt").value_or(0);
    });
}

void apply_pulled_lists(CloudSyncCache& cache, ServicePlanList const& plans,
                        PresentationList const& presentations, std::string const& organization_id,
                        Incremental incremental) {
    // Holds the deletions of this pull only, not those already in the cache.
    std::set<std::string> deleted;
    for (auto const& record : plans.deleted_plans) {
        if (auto id = record_id(record)) deleted.insert(*id);
    }

    // An incremental pull carries changes, so it is merged and plans it does not mention stay. A
    // full one is the whole list and takes the old one's place.
    if (incremental.plans) {
        merge_by_id_replacing(cache.service_plans, plans.service_plans);
    } else {
        cache.service_plans = plans.service_plans;
    }
    // Must come after the merge: a plan both listed and deleted in the same pull ends up removed.
    // Plans without a string id cannot be matched and stay.
    std::erase_if(cache.service_plans, [&](Json const& plan) {
        auto id = record_id(plan);
        return id && deleted.contains(*id);
    });

    // There is no deletion list for presentations, so an incremental pull adds or replaces them
    // and only a full one drops any.
    if (incremental.presentations) {
        merge_by_id_replacing(cache.presentations, presentations.presentations);
    } else {
        cache.presentations = presentations.presentations;
    }

    // Here the stored record wins, so a deletion reported again keeps the deletedAt first
    // recorded.
    if (incremental.plans) {
        merge_by_id_keeping(cache.deleted_plans, plans.deleted_plans);
    } else {
        cache.deleted_plans = plans.deleted_plans;
    }
    if (cache.deleted_plans.size() >= 2) sort_by_deleted_at(cache.deleted_plans);
    // Relies on the sort above: the oldest records are in front. With 3 more than the limit, end
    // minus the limit is begin plus 3, so the 3 oldest are erased.
    if (cache.deleted_plans.size() > MAX_DELETED_PLANS) {
        cache.deleted_plans.erase(cache.deleted_plans.begin(),
                                  cache.deleted_plans.end() - static_cast<std::ptrdiff_t>(MAX_DELETED_PLANS));
    }

    // The cursors belong to the lists just applied and must change together with them. A newer
    // cursor beside older lists would make the next incremental pull skip changes.
    cache.plan_cursor = plans.cursor;
    cache.presentation_cursor = presentations.cursor;
    cache.organization_id = organization_id;
    cache.version = SYNC_CACHE_VERSION;
}

// Lists each id once, those used by service plans first in the order met, then the remaining
// presentations. The result keeps that order, leaving out ids whose stored content is current.
std::vector<std::string> presentation_ids_needing_content(CloudSyncCache const& cache) {
    std::vector<std::string> candidates;
    std::set<std::string> seen;
    auto offer = [&](std::string const& id) {
        if (seen.insert(id).second) candidates.push_back(id);
    };
    for (auto const& plan : cache.service_plans) {
        if (!plan.is_object()) continue;
        auto items = plan.find("items");
        if (items == plan.end() || !items->is_array()) continue;
        for (auto const& item : *items) {
            if (!item.is_object()) continue;
            auto type = item.find("type");
            auto source = item.find("sourceId");
            if (type == item.end() || !type->is_string() || type->get<std::string>() != "presentation")
                continue;
            if (source == item.end() || !source->is_string()) continue;
            // A reference into the cache, valid because the cache is not changed here; offer
            // copies the id only when it is new.
            auto const& id = source->get_ref<std::string const&>();
            if (!blank(id)) offer(id);
        }
    }
    for (auto const& summary : cache.presentations) {
        auto id = record_id(summary);
        if (id && !blank(*id)) offer(*id);
    }

    // The first summary under each id, found once instead of searched per candidate.
    std::unordered_map<std::string, Json const*> first_summary;
    first_summary.reserve(cache.presentations.size());
    for (auto const& summary : cache.presentations) {
        // The map holds pointers into cache.presentations, so that list must not grow or move
        // while the map is in use. For a repeated id the first summary counts.
        if (auto id = record_id(summary)) first_summary.try_emplace(std::move(*id), &summary);
    }
    std::vector<std::string> needed;
    for (auto const& id : candidates) {
        auto summary = first_summary.find(id);
        // 0 stands for an unknown revision: no summary, or one without a usable number.
        std::uint64_t expected =
            summary == first_summary.end() ? 0 : unsigned_member(*summary->second, "revision").value_or(0);
        auto stored = cache.presentation_details.find(id);
        // With expected 5, stored content of revision 4, or with no revision, is fetched again.
        // With expected 0 any stored content is enough. The test is for equality, so a stored
        // revision 6 is also fetched again.
        bool current = stored != cache.presentation_details.end() &&
                       (expected == 0 || unsigned_member(stored->second, "revision") == expected);
        if (!current) needed.push_back(id);
    }
    return needed;
}

// Replaces what was stored under the id. The content's own "revision" is what
// presentation_ids_needing_content compares later, so content without one is asked for again
// whenever its summary gives a revision above 0.
void store_presentation_content(CloudSyncCache& cache, std::string const& id, Json content) {
    cache.presentation_details[id] = std::move(content);
}

}  // namespace qv
