// The sentences of the program-audio feed and the audio-input listing.
#pragma once

#include <string>
#include <string_view>

namespace qv::program_audio_errors {

std::string private_folder(std::string_view reason);   // "Audio feed folder could not be made: <reason>"
std::string listener(std::string_view reason);         // "Audio feed socket failed: <reason>"
std::string could_not_start(std::string_view reason);  // "Audio input could not start: <reason>"
// The engine ended, or did not connect within the limit; `suffix` is the engine's tail.
std::string input_did_not_open(std::string_view device, std::string_view suffix);
std::string unknown_input(std::string_view device);
std::string input_in_use(std::string_view running);
std::string lease_socket(std::string_view reason);  // "Audio relay socket failed: <reason>"

}  // namespace qv::program_audio_errors
