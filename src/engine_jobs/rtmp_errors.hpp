// The sentences of the RTMP sessions. None carries a stream key.
#pragma once

#include <string>
#include <string_view>

namespace qv::rtmp_errors {

std::string already_live();
std::string not_rtmp();
std::string no_session();
std::string no_audio_input();
std::string invalid_packet(std::string_view reason);
std::string invalid_audio_packet(std::string_view reason);
std::string packet_too_large();
std::string audio_packet_too_large();
// More than the queue's packets or bytes are waiting for the engine.
std::string falling_behind();
std::string audio_falling_behind();
std::string stream_stopped();
std::string audio_stopped();
std::string audio_socket(std::string_view reason);
std::string did_not_stop();
std::string not_set_up();

}  // namespace qv::rtmp_errors
