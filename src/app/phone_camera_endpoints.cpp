/*
 * Answers the offers of phone cameras with one endpoint per camera id: its answer and local
 * candidates go out through the hub, its frames into the feeds. Candidates that arrive before
 * their endpoint wait in a list that offer() hands over. An endpoint that is replaced, refused or
 * stopped goes through retire() into a second list, from which offer() and stopped() destroy it
 * once it has finished. One mutex guards the map and both lists; endpoints are started, stopped
 * and fed outside it.
 */
#include "app/phone_camera_endpoints.hpp"

#include "events/app_log.hpp"
#include "remote/commands/phone_camera_relay.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {

namespace {

constexpr std::size_t MAX_EARLY_CANDIDATES = phone_camera::MAX_PENDING_CANDIDATES;

std::string failure_line(std::string_view camera_id, phone_camera::PhoneCameraFailure const& failure) {
    std::string line = "Phone camera " + without_control_characters(camera_id) + ": " + failure.sentence;
    if (!failure.detail.empty()) line += " (" + failure.detail + ")";
    return line;
}

}  // namespace

PhoneCameraEndpoints::PhoneCameraEndpoints(std::weak_ptr<RemoteHub> hub,
                                           std::shared_ptr<phone_camera::PhoneCameraFeeds> feeds,
                                           phone_camera::PhoneCameraAnswererOptions options)
    : m_hub(std::move(hub)), m_feeds(std::move(feeds)), m_options(std::move(options)) {}

PhoneCameraEndpoints::~PhoneCameraEndpoints() {
    std::map<std::string, Endpoint, std::less<>> endpoints;
    {
        std::lock_guard lock(m_mutex);
        endpoints.swap(m_endpoints);
    }
    for (auto& [id, endpoint] : endpoints) m_feeds->close(id);
    // Destroying them stops and joins each.
}

void PhoneCameraEndpoints::offer(std::string const& camera_id, std::string const& sdp,
                                 std::string const& target) {
    reap_finished();
    auto options = m_options;
    // The label is the id without its prefix; substr throws when the id is shorter than the
    // prefix.
    options.label = camera_id.substr(CAMERA_DEVICE_ID_PREFIX.size());
    // The callbacks hold the camera's id and the hub weakly: an endpoint never keeps the
    // remote control alive.
    phone_camera::PhoneCameraCallbacks callbacks;
    callbacks.on_answer = [hub = m_hub, camera_id, target](std::string answer) {
        if (auto alive = hub.lock()) (void)send_camera_answer(*alive, camera_id, std::move(answer), target);
    };
    callbacks.on_local_candidate = [hub = m_hub, camera_id, target](phone_camera::IceCandidate candidate) {
        if (auto alive = hub.lock())
            (void)send_camera_ice(
                *alive, camera_id,
                PhoneCameraCandidate{std::move(candidate.candidate), std::move(candidate.sdp_mid),
                                     candidate.sdp_m_line_index, target});
    };
    callbacks.on_frame = [feeds = std::weak_ptr(m_feeds), camera_id](phone_camera::EncodedVideoFrame frame) {
        if (auto alive = feeds.lock()) alive->publish(camera_id, frame);
    };
    // This callback has no access to the map, so a failed endpoint stays there, still counted by
    // active_count(), until stopped() or a new offer for the camera takes it out.
    callbacks.on_failure = [feeds = std::weak_ptr(m_feeds),
                            camera_id](phone_camera::PhoneCameraFailure failure) {
        append_app_log(failure_line(camera_id, failure));
        // The windows see the stream end and say the camera is not connected.
        if (auto alive = feeds.lock()) alive->close(camera_id);
    };

    auto started = phone_camera::PhoneCameraAnswerer::start(std::move(options), std::move(callbacks));
    if (!started) {
        append_app_log(failure_line(camera_id, {started.error().message, ""}));
        return;
    }
    Endpoint endpoint = std::move(started).value();
    // The camera's earlier connection has not been touched yet, so a refused offer leaves the old
    // endpoint, its feed and the early candidates as they were.
    if (auto accepted = endpoint->accept_offer(sdp); !accepted) {
        append_app_log(failure_line(camera_id, {accepted.error().message, ""}));
        retire(std::move(endpoint));
        return;
    }
    // Weak, as the feed would otherwise keep a stopped endpoint alive for as long as it holds this
    // callback.
    std::weak_ptr<phone_camera::PhoneCameraAnswerer> weak = endpoint;
    m_feeds->open(camera_id, [weak] {
        if (auto alive = weak.lock()) alive->request_keyframe();
    });
    Endpoint replaced;
    std::vector<phone_camera::IceCandidate> early;
    {
        // Storing the endpoint and taking the early candidates share one lock: a candidate
        // arriving meanwhile either is in the list already or finds the endpoint, so none is left
        // waiting.
        std::lock_guard lock(m_mutex);
        auto& slot = m_endpoints[camera_id];
        replaced = std::move(slot);
        slot = endpoint;
        if (auto found = m_early_candidates.find(camera_id); found != m_early_candidates.end()) {
            early = std::move(found->second);
            m_early_candidates.erase(found);
        }
    }
    // A phone that offers again has started a new connection; the old one goes.
    if (replaced) retire(std::move(replaced));
    for (auto const& candidate : early) (void)endpoint->add_remote_candidate(candidate);
}

void PhoneCameraEndpoints::remote_candidate(std::string const& camera_id,
                                            PhoneCameraCandidate const& candidate) {
    phone_camera::IceCandidate ice{candidate.candidate, candidate.sdp_mid, candidate.sdp_m_line_index};
    Endpoint endpoint;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_endpoints.find(camera_id); found != m_endpoints.end()) {
            endpoint = found->second;
        } else {
            auto& early = m_early_candidates[camera_id];
            // Past the limit further candidates are dropped, so a camera that never offers holds a
            // bounded list.
            if (early.size() < MAX_EARLY_CANDIDATES) early.push_back(std::move(ice));
            return;
        }
    }
    // Refused candidates (too long, off the local network) are the endpoint's to drop.
    (void)endpoint->add_remote_candidate(ice);
}

void PhoneCameraEndpoints::stopped(std::string const& camera_id) {
    Endpoint endpoint;
    {
        std::lock_guard lock(m_mutex);
        // Candidates still waiting belong to the ended connection and must not reach the next
        // one's endpoint.
        m_early_candidates.erase(camera_id);
        if (auto found = m_endpoints.find(camera_id); found != m_endpoints.end()) {
            endpoint = std::move(found->second);
            m_endpoints.erase(found);
        }
    }
    m_feeds->close(camera_id);
    if (endpoint) retire(std::move(endpoint));
    reap_finished();
}

std::size_t PhoneCameraEndpoints::active_count() const {
    std::lock_guard lock(m_mutex);
    return m_endpoints.size();
}

// The endpoint is kept rather than destroyed here, because destroying it joins its thread and
// could block the caller. The mutex is taken inside, so callers must have released it.
void PhoneCameraEndpoints::retire(Endpoint endpoint) {
    endpoint->stop();
    std::lock_guard lock(m_mutex);
    m_retired.push_back(std::move(endpoint));
}

void PhoneCameraEndpoints::reap_finished() {
    // Declared outside the locked block so that the endpoints are destroyed after the mutex is
    // released.
    std::vector<Endpoint> finished;
    {
        std::lock_guard lock(m_mutex);
        auto kept = m_retired.begin();
        // Compacts in place: with A finished, B running and C finished, A and C move to
        // `finished`, B moves to the first slot and the erase leaves B alone.
        for (auto& endpoint : m_retired) {
            if (endpoint->wait_until_stopped(std::chrono::milliseconds(0))) {
                finished.push_back(std::move(endpoint));
            } else {
                *kept++ = std::move(endpoint);
            }
        }
        m_retired.erase(kept, m_retired.end());
    }
    // Their threads are done: joining them here is quick.
}

}  // namespace qv
