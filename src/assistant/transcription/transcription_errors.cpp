// The sentences of the transcription connection.
#include "assistant/transcription/transcription_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::assistant::transcription_errors {

// The reason is appended as it was given and no full stop is added, so the sentence ends the way
// the reason does. The one sentence that closes itself is timed_out.
std::string not_started(std::string_view reason) {
    return text::concat({"Could not start the transcription connection: ", reason});
}

std::string not_connected(std::string_view reason) {
    return text::concat({"Could not connect to the transcription service: ", reason});
}

// The limit is held in whole seconds, so 15 gives "timed out after 15 seconds."; a caller with a
// finer duration has to cast it first.
std::string timed_out(std::chrono::seconds limit) {
    return text::concat(
        {"Transcription connection timed out after ", std::to_string(limit.count()), " seconds."});
}

std::string connection_lost(std::string_view reason) {
    return text::concat({"The transcription connection was lost: ", reason});
}

std::string feed_not_connected(std::string_view reason) {
    return text::concat({"Could not connect to the AI Scripture audio feed: ", reason});
}

std::string feed_lost(std::string_view reason) {
    return text::concat({"The AI Scripture audio feed was lost: ", reason});
}

}  // namespace qv::assistant::transcription_errors
