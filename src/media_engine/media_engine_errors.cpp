/*
 * Builds the sentences shown when the media engine cannot be started or given an option; each
 * function returns a new string, with the limit or the option's name set into fixed text.
 */
#include "media_engine/media_engine_errors.hpp"

namespace qv::media_engine_errors {

std::string engine_did_not_start() { return "The media engine did not start correctly."; }

std::string launcher_did_not_answer(long long limit_ms) {
    return "The media engine could not be started within " + std::to_string(limit_ms) + " ms.";
}

std::string launcher_queue_full() {
    return "The media engine could not be started: too many engines are starting at once.";
}

std::string option_cannot_travel(std::string_view name) {
    return "The media engine cannot be given its option \"" + std::string(name) +
           "\": it is empty, holds a line break or is too long.";
}

}  // namespace qv::media_engine_errors
