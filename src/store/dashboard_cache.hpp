// cloud-sync-cache.json: what the last dashboard pull received for one organization
// (plans, presentation summaries and contents, deleted plans, the two cursors), so
// that the next pull asks only for changes. Only the pull uses it; the functions
// here are pure apart from loading and saving the file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view SYNC_CACHE_FILE = "cloud-sync-cache.json";
inline constexpr std::uint32_t SYNC_CACHE_VERSION = 1;
inline constexpr std::size_t MAX_DELETED_PLANS = 200;

struct CloudSyncCache {
    std::uint32_t version = SYNC_CACHE_VERSION;
    std::string organization_id;
    std::uint64_t plan_cursor = 0;
    std::uint64_t presentation_cursor = 0;
    std::vector<Json> service_plans;
    std::vector<Json> presentations;
    std::map<std::string, Json> presentation_details;
    std::vector<Json> deleted_plans;
};
json::TypeOps const& json_ops(json::Tag<CloudSyncCache>);

// The lists of one pull, as the dashboard sent them.
struct ServicePlanList {
    std::vector<Json> service_plans;
    std::vector<Json> deleted_plans;
    std::uint64_t cursor = 0;
};
json::TypeOps const& json_ops(json::Tag<ServicePlanList>);

struct PresentationList {
    std::vector<Json> presentations;
    std::uint64_t cursor = 0;
};
json::TypeOps const& json_ops(json::Tag<PresentationList>);

enum class FullPull { No, Yes };

// The cache for `organization_id`, or none: a full pull, a file that cannot be
// read or does not read as the record, another version or another organization.
std::optional<CloudSyncCache> load_sync_cache(std::filesystem::path const& path,
                                              std::string_view organization_id, FullPull full);

// Writes the cache compact; failures are swallowed (the next pull finds the old file).
void save_sync_cache(std::filesystem::path const& path, CloudSyncCache const& cache);

struct Incremental {
    bool plans = false;          // the plan request carried a cursor
    bool presentations = false;  // the presentation request carried a cursor
};

void apply_pulled_lists(CloudSyncCache& cache, ServicePlanList const& plans,
                        PresentationList const& presentations, std::string const& organization_id,
                        Incremental incremental);

// A record's id: its "id" member when it is an object whose "id" is a string.
std::optional<std::string> record_id(Json const& record);

void merge_by_id_replacing(std::vector<Json>& stored, std::vector<Json> const& incoming);
void merge_by_id_keeping(std::vector<Json>& stored, std::vector<Json> const& incoming);
void sort_by_deleted_at(std::vector<Json>& records);

// The presentations whose content the pull fetches, in the order it fetches them.
std::vector<std::string> presentation_ids_needing_content(CloudSyncCache const& cache);

void store_presentation_content(CloudSyncCache& cache, std::string const& id, Json content);

}  // namespace qv
