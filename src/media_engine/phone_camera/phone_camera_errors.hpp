// The sentences of the phone-camera answering endpoint. `label` is the camera's name as
// the console shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::phone_camera_errors {

std::string offer_empty(std::string_view label);
std::string offer_too_large(std::string_view label, std::size_t limit_bytes);
std::string offer_unreadable(std::string_view label);
std::string offer_without_video(std::string_view label);
std::string offer_without_vp8(std::string_view label);
std::string offer_without_fingerprint(std::string_view label);
std::string offer_already_answered(std::string_view label);
std::string candidate_too_large(std::string_view label, std::size_t limit_bytes);
std::string too_many_candidates(std::string_view label);
std::string camera_stopped(std::string_view label);
std::string stun_server_invalid(std::string_view server);
// GStreamer or one of the elements the endpoint needs is not installed or does not start.
std::string gstreamer_unavailable(std::string_view label);
std::string element_missing(std::string_view label, std::string_view element);
std::string no_local_network(std::string_view label);
std::string answer_failed(std::string_view label);
std::string connection_failed(std::string_view label);
// The phone's connection presented a certificate other than the one its offer named.
std::string certificate_mismatch(std::string_view label);
std::string stream_failed(std::string_view label);

}  // namespace qv::phone_camera_errors
