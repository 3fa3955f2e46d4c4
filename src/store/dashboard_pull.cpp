// The dashboard pull, step by step.
#include "store/dashboard_pull.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "store/dashboard_device.hpp"
#include "store/dashboard_errors.hpp"

namespace qv {

// Exchanges the stored device credential for a bearer token and uses it to bring the
// organization's plans and presentations up to date. pull checks the addresses, gets the token,
// asks for both lists from the cached cursors, merges the replies into the cache, fetches the
// contents still needed and saves; access stops once it has the token. Both public entry points
// hand their worker a SecretFilter, which it fills as it learns secrets, and pass a failure
// through that filter before returning it.
json::TypeOps const& json_ops(json::Tag<SyncOrganization>) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this initialization thread-safe.
    static json::TypeOps const ops =
        json::record<SyncOrganization>("SyncOrganization", {
                                                               json::field("id", &SyncOrganization::id),
                                                               json::field("name", &SyncOrganization::name),
                                                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SyncDevice>) {
    static json::TypeOps const ops =
        json::record<SyncDevice>("SyncDevice", {json::field("machineId", &SyncDevice::machine_id)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<DeviceAuthResponse>) {
    static json::TypeOps const ops = json::record<DeviceAuthResponse>(
        "DeviceAuthResponse", {
                                  json::field("token", &DeviceAuthResponse::token),
                                  json::field("expiresAt", &DeviceAuthResponse::expires_at),
                                  json::field("organization", &DeviceAuthResponse::organization),
                                  json::field("device", &DeviceAuthResponse::device),
                              });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PresentationDetail>) {
    static json::TypeOps const ops = json::record<PresentationDetail>(
        "PresentationDetail", {json::field("presentation", &PresentationDetail::presentation)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PlatformSyncResult>) {
    static json::TypeOps const ops = json::record<PlatformSyncResult>(
        "PlatformSyncResult",
        {
            json::field("organization", &PlatformSyncResult::organization),
            json::field("device", &PlatformSyncResult::device),
            json::field("expiresAt", &PlatformSyncResult::expires_at),
            json::field("servicePlans", &PlatformSyncResult::service_plans),
            json::field("planCursor", &PlatformSyncResult::plan_cursor),
            json::field("presentations", &PlatformSyncResult::presentations),
            json::field("presentationCursor", &PlatformSyncResult::presentation_cursor),
            json::field("presentationDetails", &PlatformSyncResult::presentation_details),
            json::field("deletedPlans", &PlatformSyncResult::deleted_plans),
        });
    return ops;
}

namespace {

// The body of the token request; members in ascending order of their names.
struct DeviceTokenRequest {
    std::string device_token;
    std::string license_organization_id;
    std::string machine_id;
};

json::TypeOps const& json_ops(json::Tag<DeviceTokenRequest>) {
    static json::TypeOps const ops = json::record<DeviceTokenRequest>(
        "DeviceTokenRequest",
        {
            json::field("deviceToken", &DeviceTokenRequest::device_token),
            json::field("licenseOrganizationId", &DeviceTokenRequest::license_organization_id),
            json::field("machineId", &DeviceTokenRequest::machine_id),
        });
    return ops;
}

// The length of the UTF-8 white-space character at the start of `text`, or 0.
std::size_t leading_space(std::string_view text) {
    if (text.empty()) return 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
    // return.
    if (byte(0) == ' ' || (byte(0) >= '\t' && byte(0) <= '\r')) return 1;
    // The two-byte cases are U+0085 (next line) and U+00A0 (no-break space), both encoded with the
    // lead byte C2.
    if (text.size() >= 2 && byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (text.size() < 3) return 0;
    // Decodes a three-byte sequence: E2 80 83 gives 0x2000 | 0 | 3 = 0x2003, an em space, and E3
    // 80 80 gives 0x3000.
    std::uint32_t cp = ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    // The masks above drop the marker bits, so plain ASCII can yield a space's number: "2@@" comes
    // out as 0x2000. Requiring a lead byte of the form 1110xxxx rejects it.
    if ((byte(0) & 0xF0) != 0xE0) return 0;
    bool space = cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
                 cp == 0x202F || cp == 0x205F || cp == 0x3000;
    return space ? 3 : 0;
}

// The length of the UTF-8 white-space character at the end of `text`, or 0.
std::size_t trailing_space(std::string_view text) {
    // Tries the last one, two and three bytes, and accepts a suffix only when a single space
    // character fills it. For a text ending in E3 80 80 the lengths 1 and 2 start on a
    // continuation byte and give 0, then length 3 matches. Without the equality test, the suffix "
    // x" would count as space.
    for (std::size_t length : {1u, 2u, 3u}) {
        if (text.size() >= length && leading_space(text.substr(text.size() - length)) == length)
            return length;
    }
    return 0;
}

// The result is a view into the caller's text, which must outlive it. A wholly blank text shrinks
// to empty, where both helpers return 0 and the loops end.
std::string_view trim_space(std::string_view text) {
    while (auto n = leading_space(text)) text.remove_prefix(n);
    while (auto n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

// The credential and token must not reach an answer even when the dashboard
// echoes them back in an error page.
class SecretFilter {
public:
    // The length floor also keeps out an empty secret, which find would match at every position,
    // so that the loop in clean would never finish.
    void add(std::string const& secret) {
        if (secret.size() >= MIN_SECRET_LENGTH) m_secrets.push_back(secret);
    }
    Error clean(Error error) const {
        for (auto const& secret : m_secrets) {
            for (auto at = error.message.find(secret); at != std::string::npos;
                 at = error.message.find(secret, at)) {
                error.message.replace(at, secret.size(), HIDDEN);
                // Continues after the mask, not inside it: a secret such as "hidden" occurs in
                // "[hidden]" itself and would otherwise be replaced without end.
                at += HIDDEN.size();
            }
        }
        return error;
    }

private:
    // Shorter texts are too likely to occur by chance to be masked usefully.
    static constexpr std::size_t MIN_SECRET_LENGTH = 6;
    static constexpr std::string_view HIDDEN = "[hidden]";
    std::vector<std::string> m_secrets;
};

// The response rule of the token and list requests.
template <class T>
Result<T> read_reply(Result<HttpReply> reply, std::string (*transport)(std::string_view),
                     std::string_view label) {
    // No reply arrived at all, so the sentence comes from the caller's transport function; once
    // there is a reply, failures are worded with the label instead.
    if (!reply) return Error::io(transport(reply.error().message));
    // Redirects are not followed by the client, so a 302 arrives here as it is and is reported as
    // a failure like a 404 or 500.
    if (reply->status >= 200 && reply->status <= 299) {
        auto record = json::from_text<T>(reply->body);
        if (!record) return Error::invalid(dashboard_errors::invalid_response(label, record.error().message));
        return std::move(record).value();
    }
    // An error page may hold arbitrary bytes, so it is converted before it joins the message.
    // Trimming then lets a blank page take the short form of http_failure.
    std::string const text = utf8::lossy(reply->body);
    return Error::io(
        dashboard_errors::http_failure(label, http_status_text(reply->status), trim_space(text)));
}

// A cursor of 42 turns the plan path into "/v1/device/service-plans?since=42"; without a cursor
// there is no query, which is how a full list is requested.
std::string list_url(std::string const& base, char const* path, std::optional<std::uint64_t> cursor) {
    std::string url = base + path;
    if (cursor) url += "?since=" + std::to_string(*cursor);
    return url;
}

std::optional<std::uint64_t> cursor_of(std::optional<CloudSyncCache> const& cache,
                                       std::uint64_t CloudSyncCache::*member) {
    // Zero is the field's default and means that no cursor is known, so it is never sent as
    // "since=0". Each list is judged by its own member, and one may be incremental while the other
    // is full.
    if (!cache || (*cache).*member == 0) return std::nullopt;
    return (*cache).*member;
}

// An id that stays one path segment once percent-encoded: "." and ".." would be
// read as a step within the path.
bool usable_segment(std::string const& id) { return !id.empty() && id != "." && id != ".."; }

Result<DeviceAuthResponse> exchange_token(HttpsClient& client, std::string const& base,
                                          DashboardDevice const& device, SecretFilter& secrets) {
    DeviceTokenRequest const request{.device_token = device.device_token,
                                     .license_organization_id = device.organization_id,
                                     .machine_id = device.machine_id};
    auto auth = TRY(read_reply<DeviceAuthResponse>(
        client.post_json(base + "/v1/device-auth/token", json::to_compact(request)),
        dashboard_errors::token_not_exchanged, dashboard_errors::TOKEN_LABEL));
    // Registered before the check below, so that every later error is masked for this token too.
    secrets.add(auth.token);
    // The token goes into a header line: a line break in it would add headers of the
    // dashboard's choosing to every later request.
    if (!std::all_of(auth.token.begin(), auth.token.end(), [](char c) { return c > ' ' && c < 0x7f; })) {
        // Accepted characters run from 0x21 to 0x7e. Bytes from 0x80 up fail whether char is
        // signed or not: they are either negative or above the upper bound.
        return Error::invalid(dashboard_errors::invalid_response(dashboard_errors::TOKEN_LABEL,
                                                                 dashboard_errors::TOKEN_NOT_HEADER_SAFE));
    }
    return auth;
}

Result<DashboardAccess> access(std::filesystem::path const& data_dir, HttpsClient& client,
                               SecretFilter& secrets) {
    auto device = TRY(load_dashboard_device(data_dir));
    secrets.add(device.device_token);
    auto const base = TRY(normalize_api_url(device.dashboard_url));
    if (!base.starts_with("https://")) return Error::invalid(std::string(dashboard_errors::URL_NOT_HTTPS));
    auto auth = TRY(exchange_token(client, base, device, secrets));
    return DashboardAccess{.base = base, .token = std::move(auth.token)};
}

Result<PlatformSyncResult> pull(std::filesystem::path const& data_dir, std::string_view api_url,
                                FullPull full, PullOptions const& options, SecretFilter& secrets) {
    auto const base = TRY(normalize_api_url(api_url));
    if (!trim_space(api_url).starts_with("https://"))
        return Error::invalid(std::string(dashboard_errors::URL_NOT_HTTPS));
    auto device = TRY(load_dashboard_device(data_dir));
    secrets.add(device.device_token);
    auto device_base = normalize_api_url(device.dashboard_url);
    // A stored address that cannot be normalized counts as a different one. The comparison comes
    // before any request, so the credential is not posted to an address it was not issued for.
    if (!device_base || *device_base != base) {
        return Error::invalid(std::string(dashboard_errors::DEVICE_OTHER_DASHBOARD));
    }

    auto created = HttpsClient::create(options.http);
    if (!created) return Error::internal(dashboard_errors::client_not_started(created.error().message));
    // Refers to the client owned by created, which must therefore stay in scope until the last
    // request.
    auto& client = **created;

    auto auth = TRY(exchange_token(client, base, device, secrets));

    auto const cache_path = data_dir / SYNC_CACHE_FILE;
    // The organization id comes from the token reply, not from the device file, so the cache can
    // be chosen only after the exchange.
    auto loaded = load_sync_cache(cache_path, auth.organization.id, full);
    auto const plan_cursor = cursor_of(loaded, &CloudSyncCache::plan_cursor);
    auto const presentation_cursor = cursor_of(loaded, &CloudSyncCache::presentation_cursor);

    // If either list fails, TRY leaves before anything is saved. The cache file keeps its old
    // cursors, and the next pull asks for the same changes again.
    auto plans = TRY(read_reply<ServicePlanList>(
        client.get(list_url(base, "/v1/device/service-plans", plan_cursor), auth.token),
        dashboard_errors::plans_not_pulled, dashboard_errors::PLANS_LABEL));
    auto presentations = TRY(read_reply<PresentationList>(
        client.get(list_url(base, "/v1/device/presentations", presentation_cursor), auth.token),
        dashboard_errors::presentations_not_pulled, dashboard_errors::PRESENTATIONS_LABEL));

    // The cursors were copied out above, so loaded can be emptied here. Without a usable cache the
    // merge starts from an empty one.
    CloudSyncCache cache =
        loaded ? std::move(*loaded) : CloudSyncCache{.organization_id = auth.organization.id};
    // The flags follow what was actually requested, not whether a cache existed: cached cursors of
    // 42 and 0 give plans = true and presentations = false.
    apply_pulled_lists(cache, plans, presentations, auth.organization.id,
                       {.plans = plan_cursor.has_value(), .presentations = presentation_cursor.has_value()});

    std::size_t requests = 0;
    // The ids are a separate vector returned by value, so storing contents in the cache does not
    // disturb this loop.
    for (auto const& id : presentation_ids_needing_content(cache)) {
        if (requests >= options.max_content_requests) break;
        // Skipped ids come before the counter and do not use up the request limit.
        if (!usable_segment(id)) continue;
        // Counted before the outcome is known: with a limit of 3, three failed requests end the
        // loop as surely as three successful ones.
        ++requests;
        auto reply = client.get(base + "/v1/device/presentations/" + percent_encode_segment(id), auth.token);
        // Contents are optional, unlike the lists: a failed request or unreadable reply skips this
        // one presentation and the pull still succeeds.
        if (!reply || reply->status < 200 || reply->status > 299) continue;
        auto detail = json::from_text<PresentationDetail>(reply->body);
        if (!detail) continue;
        store_presentation_content(cache, id, std::move(detail->presentation));
    }

    // Must stay after the content loop, so that fetched contents are kept, and before the return
    // below, which moves the lists out of the cache.
    save_sync_cache(cache_path, cache);
    return PlatformSyncResult{
        .organization = std::move(auth.organization),
        .device = std::move(auth.device),
        .expires_at = auth.expires_at,
        .service_plans = std::move(cache.service_plans),
        .plan_cursor = cache.plan_cursor,
        .presentations = std::move(cache.presentations),
        .presentation_cursor = cache.presentation_cursor,
        .presentation_details = std::move(cache.presentation_details),
        .deleted_plans = std::move(cache.deleted_plans),
    };
}

}  // namespace

Result<std::string> normalize_api_url(std::string_view api_url) {
    std::string_view text = trim_space(api_url);
    // The scheme is checked before the slashes go, so that "http://" alone passes.
    bool http = text.size() >= 7 && text.starts_with("http://");
    bool https = text.size() > 7 && text.starts_with("https://");
    if (!http && !https) return Error::invalid(std::string(dashboard_errors::URL_SCHEME));
    while (text.ends_with('/')) text.remove_suffix(1);
    return std::string(text);
}

Result<DashboardAccess> dashboard_access(std::filesystem::path const& data_dir, HttpsClient& client) {
    SecretFilter secrets;
    // access takes the filter by reference, so the secrets it had learned before failing are still
    // here for clean.
    auto result = access(data_dir, client, secrets);
    if (!result) return secrets.clean(std::move(result).error());
    return result;
}

Result<PlatformSyncResult> pull_from_dashboard(std::filesystem::path const& data_dir,
                                               std::string_view api_url, FullPull full,
                                               PullOptions const& options) {
    SecretFilter secrets;
    auto result = pull(data_dir, api_url, full, options, secrets);
    // Each error exit of pull comes through here, including those that quote a reply body in which
    // the dashboard may have echoed a secret.
    if (!result) return secrets.clean(std::move(result).error());
    return result;
}

}  // namespace qv
