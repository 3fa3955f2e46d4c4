/*
 * Holds the sentences that the RTMP session commands answer with, some of them completed with a
 * reason from the caller, so that the wording stays in one place.
 */
#include "engine_jobs/rtmp_errors.hpp"

namespace qv::rtmp_errors {

std::string already_live() { return "This RTMP destination is already live — stop it first."; }
std::string not_rtmp() { return "RTMP server URL must start with rtmp://"; }
std::string no_session() { return "No active RTMP session for this destination."; }
std::string no_audio_input() { return "RTMP session has no audio input (start it with audio enabled)."; }
// The reason is the message of the base64 decoder.
std::string invalid_packet(std::string_view reason) { return "Invalid RTMP packet: " + std::string(reason); }
std::string invalid_audio_packet(std::string_view reason) {
    return "Invalid RTMP audio packet: " + std::string(reason);
}
std::string packet_too_large() { return "RTMP packet exceeds the size limit."; }
std::string audio_packet_too_large() { return "RTMP audio packet exceeds the size limit."; }
// Belongs to a full queue: the packet was dropped, but the session goes on and later packets can
// be taken.
std::string falling_behind() {
    return "The stream is falling behind: the media engine has not taken the packets already sent, so this "
           "one "
           "was refused.";
}
std::string audio_falling_behind() {
    return "The stream audio is falling behind: the media engine has not taken the packets already sent, so "
           "this "
           "one was refused.";
}
// Unlike a full queue this is final: the thread that takes the packets has ended.
std::string stream_stopped() { return "The stream stopped unexpectedly."; }
std::string audio_stopped() { return "The stream audio stopped unexpectedly."; }
// Also used when the private folder for the socket cannot be made.
std::string audio_socket(std::string_view reason) {
    return "Failed to open the audio input socket: " + std::string(reason);
}
// By the time this is returned, the engine has already been told to stop without any grace.
std::string did_not_stop() { return "The stream did not stop in time and was closed."; }
std::string not_set_up() { return "RTMP sessions are not set up in this program."; }

}  // namespace qv::rtmp_errors
