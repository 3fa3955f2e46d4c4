/*
 * Builds the finished English sentences for refusals and failures of a phone camera's connection.
 * Each function only joins its arguments with fixed text and returns a new string, so there is no
 * shared state and no required order of calls. The two helpers at the top keep the camera's name
 * and the size limits worded the same way throughout.
 */
#include "media_engine/phone_camera/phone_camera_errors.hpp"

namespace qv::phone_camera_errors {

namespace {

// The view is copied into a std::string because operator+ does not join a string and a
// string_view. A label of Stage gives: Phone camera "Stage".
std::string camera(std::string_view label) { return "Phone camera \"" + std::string(label) + "\""; }

// Whole-number division drops any remainder: 65536 gives "64 KiB", 1536 gives "1 KiB" and anything
// below 1024 gives "0 KiB". Limits passed here should therefore be multiples of 1024.
std::string kibibytes(std::size_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

}  // namespace

std::string offer_empty(std::string_view label) { return camera(label) + " sent an empty offer."; }

// Names the limit, not the size of the offer that was refused.
std::string offer_too_large(std::string_view label, std::size_t limit_bytes) {
    return "The offer of " + camera(label) + " is larger than " + kibibytes(limit_bytes) +
           " and was refused.";
}

std::string offer_unreadable(std::string_view label) {
    return "The offer of " + camera(label) + " cannot be read as a WebRTC session description.";
}

std::string offer_without_video(std::string_view label) {
    return "The offer of " + camera(label) + " has no video.";
}

std::string offer_without_vp8(std::string_view label) {
    return "The offer of " + camera(label) +
           " has no VP8 video, which this program needs; use a phone browser that sends VP8.";
}

// The fingerprint is what the certificate presented on the connection is compared with; without
// one there is nothing to check the video's sender against.
std::string offer_without_fingerprint(std::string_view label) {
    return "The offer of " + camera(label) +
           " names no certificate fingerprint, so its video cannot be trusted.";
}

std::string offer_already_answered(std::string_view label) {
    return camera(label) + " has already been answered; stop the camera on the phone and start it again.";
}

std::string candidate_too_large(std::string_view label, std::size_t limit_bytes) {
    return "A network candidate of " + camera(label) + " is longer than " + kibibytes(limit_bytes) +
           " and was refused.";
}

std::string too_many_candidates(std::string_view label) {
    return camera(label) + " sent too many network candidates before its offer; start the camera again.";
}

std::string camera_stopped(std::string_view label) { return camera(label) + " has been stopped."; }

// Takes the configured text instead of a camera label and quotes it unchanged, so the operator can
// see what was entered.
std::string stun_server_invalid(std::string_view server) {
    return "The STUN server \"" + std::string(server) + "\" must be written as stun://host:port.";
}

std::string gstreamer_unavailable(std::string_view label) {
    return camera(label) + " cannot be received: GStreamer does not start on this computer.";
}

// The element's name varies, but the advice lists the same three packages whichever one is
// missing.
std::string element_missing(std::string_view label, std::string_view element) {
    return camera(label) + " cannot be received: GStreamer's \"" + std::string(element) +
           "\" element is missing. Install gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad and "
           "gstreamer1.0-nice.";
}

std::string no_local_network(std::string_view label) {
    return camera(label) + " cannot be received: this computer has no address on a local network.";
}

std::string answer_failed(std::string_view label) {
    return camera(label) + " could not be answered; start the camera on the phone again.";
}

std::string connection_failed(std::string_view label) {
    return camera(label) +
           " could not connect: the phone and this computer found no way to each other on the local network.";
}

std::string certificate_mismatch(std::string_view label) {
    return "The video for " + camera(label) +
           " came from a device other than the phone that offered it and was refused; start the camera on "
           "the phone "
           "again.";
}

std::string stream_failed(std::string_view label) {
    return camera(label) + " stopped sending video; start the camera on the phone again.";
}

}  // namespace qv::phone_camera_errors
