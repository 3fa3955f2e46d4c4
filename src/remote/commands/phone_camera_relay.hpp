// The console's side of the phone cameras: the camera list and its announcement, the
// relays that carry an answer, ICE candidates and presentation settings to the owning
// phone only, and the removal of cameras when their device goes. The remote methods
// (camera.start ... camera.ice) are handlers of the dispatcher's table.
//
// Any thread. None of these holds a lock while it emits, logs, publishes or calls the
// installed answerer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "remote/mod/phone_cameras.hpp"

namespace qv {

class RemoteHub;

std::vector<PhoneCameraInfo> list_phone_cameras(RemoteHub& hub);
// "phone-cameras-changed" with the current list.
void notify_phone_cameras_changed(RemoteHub& hub);

// camera.answer, camera.ice and camera.presentation to the sessions of the camera's
// owner, with the phone's own id and the revision unchanged. `camera_id` is taken as
// given (with its prefix); an unknown one fails with "No active phone camera {id}".
Result<void> send_camera_answer(RemoteHub& hub, std::string_view camera_id, std::string sdp,
                                std::string target);
Result<void> send_camera_ice(RemoteHub& hub, std::string_view camera_id, PhoneCameraCandidate candidate);
Result<void> send_camera_presentation(RemoteHub& hub, std::string_view camera_id, Json presentation);

// The device's cameras go (announced, each stopped) and every session of the device
// ends; it stays paired. For a device that loses the camera permission.
void stop_phone_cameras_of_device(RemoteHub& hub, std::string_view device_id);
// The same without ending the sessions: the device's last session has ended.
void release_phone_cameras_of_device(RemoteHub& hub, std::string_view device_id);
// Every camera goes: the remote control is switched off.
void stop_every_phone_camera(RemoteHub& hub);

}  // namespace qv
