// The program's answer to phone cameras: one WebRTC endpoint per camera that sent an offer.
// Its answer and candidates go back to the owning phone through the console relays; its
// frames go to the camera's feed, which the media server streams to the windows showing
// the camera. Installed as the remote hub's camera answerer.
//
// Any thread. The endpoints sit behind one lock, held only to find, add or take one; an
// endpoint is stopped outside it, and joined later (its own thread tears it down), so no
// relay of the phone's waits for GStreamer.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/phone_camera/phone_camera_answerer.hpp"
#include "media_engine/phone_camera/phone_camera_feeds.hpp"
#include "remote/mod/phone_cameras.hpp"

namespace qv {

class RemoteHub;

class PhoneCameraEndpoints final : public PhoneCameraAnswerer {
public:
    PhoneCameraEndpoints(std::weak_ptr<RemoteHub> hub, std::shared_ptr<phone_camera::PhoneCameraFeeds> feeds,
                         phone_camera::PhoneCameraAnswererOptions options = {});
    ~PhoneCameraEndpoints() override;

    void offer(std::string const& camera_id, std::string const& sdp, std::string const& target) override;
    void remote_candidate(std::string const& camera_id, PhoneCameraCandidate const& candidate) override;
    void stopped(std::string const& camera_id) override;

    std::size_t active_count() const;

private:
    using Endpoint = std::shared_ptr<phone_camera::PhoneCameraAnswerer>;
    void retire(Endpoint endpoint);
    void reap_finished();

    std::weak_ptr<RemoteHub> m_hub;
    std::shared_ptr<phone_camera::PhoneCameraFeeds> m_feeds;
    phone_camera::PhoneCameraAnswererOptions m_options;

    mutable std::mutex m_mutex;
    std::map<std::string, Endpoint, std::less<>> m_endpoints;
    // Candidates that came before their camera's offer (at most a connection's worth).
    std::map<std::string, std::vector<phone_camera::IceCandidate>, std::less<>> m_early_candidates;
    // Stopped, their threads still tearing down.
    std::vector<Endpoint> m_retired;
};

}  // namespace qv
