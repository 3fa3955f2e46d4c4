// The dashboard pull: exchange the device credential for a token, pull the plan and
// presentation lists (from the cache's cursors), fetch the contents that changed
// (at most 100 per pull), save the cache and answer everything. Requests go one at
// a time over one HTTPS client; each is bounded in time and size. A failure before
// the lists are applied leaves the cache file as it was. Blocking: call it from an
// async task.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "store/dashboard_cache.hpp"
#include "store/dashboard_http.hpp"

namespace qv {

struct SyncOrganization {
    std::string id;
    std::string name;
};
json::TypeOps const& json_ops(json::Tag<SyncOrganization>);

struct SyncDevice {
    std::string machine_id;
};
json::TypeOps const& json_ops(json::Tag<SyncDevice>);

struct DeviceAuthResponse {
    std::string token;
    std::uint64_t expires_at = 0;
    SyncOrganization organization;
    SyncDevice device;
};
json::TypeOps const& json_ops(json::Tag<DeviceAuthResponse>);

struct PresentationDetail {
    Json presentation;
};
json::TypeOps const& json_ops(json::Tag<PresentationDetail>);

// The answer of platform_sync_pull. The token is never part of it.
struct PlatformSyncResult {
    SyncOrganization organization;
    SyncDevice device;
    std::uint64_t expires_at = 0;
    std::vector<Json> service_plans;
    std::uint64_t plan_cursor = 0;
    std::vector<Json> presentations;
    std::uint64_t presentation_cursor = 0;
    std::map<std::string, Json> presentation_details;
    std::vector<Json> deleted_plans;
};
json::TypeOps const& json_ops(json::Tag<PlatformSyncResult>);

inline constexpr std::size_t MAX_CONTENT_REQUESTS = 100;

struct PullOptions {
    HttpClientOptions http;
    std::size_t max_content_requests = MAX_CONTENT_REQUESTS;
};

// The base address without surrounding white space and trailing "/", or the
// scheme sentence.
Result<std::string> normalize_api_url(std::string_view api_url);

// The bearer token of this device at its own dashboard (the address in its device
// link, HTTPS only), exchanged for the device credential on `client`. Neither the
// credential nor the token reaches the error's sentence.
struct DashboardAccess {
    std::string base;  // the device's dashboard address without trailing "/"
    std::string token;
};
Result<DashboardAccess> dashboard_access(std::filesystem::path const& data_dir, HttpsClient& client);

Result<PlatformSyncResult> pull_from_dashboard(std::filesystem::path const& data_dir,
                                               std::string_view api_url, FullPull full,
                                               PullOptions const& options = {});

}  // namespace qv
