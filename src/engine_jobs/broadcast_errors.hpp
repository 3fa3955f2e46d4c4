// The sentences of the broadcast to RTMP destinations and of the NDI commands. None of
// them carries a stream key: addresses appear in their masked form only.
#pragma once

#include <string>
#include <string_view>

namespace qv::broadcast_errors {

std::string already_live();
std::string no_enabled_destinations();
std::string engine_unavailable();
std::string ndi_reason();
std::string ndi_unavailable();  // "NDI is unavailable: " + ndi_reason()
// `shown` is the server part of the address.
std::string non_rtmp_url(std::string_view label, std::string_view shown);
std::string unsafe_address(std::string_view label);
std::string could_not_start(std::string_view reason);
std::string not_live();
std::string not_set_up();
// The engine ended while live: code 0, or another ending with the engine's words (masked).
std::string engine_stopped_unexpectedly();
std::string engine_exited(std::string_view how, std::string_view suffix);
std::string writer_stopped();
std::string did_not_stop();
// One destination of the tee output failed; the others go on.
std::string destination_failed(std::string_view reason);

}  // namespace qv::broadcast_errors
