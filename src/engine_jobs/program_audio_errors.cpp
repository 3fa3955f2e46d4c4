/*
 * Builds the error sentences of the audio feed and its input listing. Each function is pure string
 * building: it copies its arguments into a fixed sentence unchanged and keeps no state, so any
 * thread may call it.
 */
#include "engine_jobs/program_audio_errors.hpp"

namespace qv::program_audio_errors {

std::string private_folder(std::string_view reason) {
    return "Audio feed folder could not be made: " + std::string(reason);
}

std::string listener(std::string_view reason) { return "Audio feed socket failed: " + std::string(reason); }

std::string could_not_start(std::string_view reason) {
    return "Audio input could not start: " + std::string(reason);
}

// The suffix goes in directly before the full stop, so it must bring its own leading space or
// punctuation; an empty one leaves a sentence ending in "could not be opened."
std::string input_did_not_open(std::string_view device, std::string_view suffix) {
    return "The audio input \"" + std::string(device) + "\" could not be opened" + std::string(suffix) + ".";
}

std::string unknown_input(std::string_view device) {
    return "The audio input \"" + std::string(device) +
           "\" is not among the inputs found; refresh the list and choose it again.";
}

std::string input_in_use(std::string_view running) {
    return "The program audio is in use with \"" + std::string(running) +
           "\"; stop what uses it before choosing another input.";
}

std::string lease_socket(std::string_view reason) {
    return "Audio relay socket failed: " + std::string(reason);
}

}  // namespace qv::program_audio_errors
