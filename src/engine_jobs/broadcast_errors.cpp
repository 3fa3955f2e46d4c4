/*
 * Builds the wording of broadcast and NDI failures as plain strings. The functions keep no state
 * and insert their arguments as they are, so a caller must mask keys and addresses before passing
 * a reason, a suffix or a shown address.
 */
#include "engine_jobs/broadcast_errors.hpp"

#include "output/rtmp_destination_rule.hpp"

namespace qv::broadcast_errors {

std::string already_live() { return "A broadcast is already live — stop it first."; }

std::string no_enabled_destinations() { return "No enabled destinations to stream to."; }

std::string engine_unavailable() {
    return "The built-in media engine is unavailable. Reinstall Quorvane to stream.";
}

std::string ndi_reason() { return "NDI output is not available in this build of Quorvane."; }

std::string ndi_unavailable() { return "NDI is unavailable: " + ndi_reason(); }

std::string non_rtmp_url(std::string_view label, std::string_view shown) {
    return "Destination '" + std::string(label) + "' has a non-RTMP URL: " + std::string(shown);
}

std::string unsafe_address(std::string_view label) { return rtmp_destination_errors::unsafe_address(label); }

std::string could_not_start(std::string_view reason) {
    return "The broadcast could not start: " + std::string(reason);
}

std::string not_live() { return "No broadcast is live."; }

std::string not_set_up() { return "Broadcasting is not set up in this program."; }

std::string engine_stopped_unexpectedly() { return "ffmpeg stopped unexpectedly while live."; }

// suffix is joined without a separator, so it has to bring its own leading blank or punctuation;
// an empty one ends the sentence after how.
std::string engine_exited(std::string_view how, std::string_view suffix) {
    return "ffmpeg exited with " + std::string(how) + std::string(suffix);
}

std::string writer_stopped() { return "The broadcast writer stopped unexpectedly while live."; }

// The five seconds are fixed text, while BroadcastRegistry::stop waits for BROADCAST_FINISH_LIMIT;
// a change to one needs the other.
std::string did_not_stop() {
    return "The media engine did not finish the broadcast within 5 seconds and was stopped.";
}

std::string destination_failed(std::string_view reason) {
    return "This destination stopped publishing: " + std::string(reason);
}

}  // namespace qv::broadcast_errors
