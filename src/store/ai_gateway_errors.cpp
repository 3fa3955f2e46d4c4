// The sentences of the AI gateway address and of the device's access tokens.
#include "store/ai_gateway_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::ai_gateway_errors {

// The reason lands mid-sentence and the full stop is added here, so pass it without one, as
// GATEWAY_TOKEN_LOCKED is written.
std::string gateway_token_unreadable(std::string_view reason) {
    return text::concat({"The Quorvane AI access token cannot be read: ", reason, "."});
}

// Nothing follows the reason, unlike in gateway_token_unreadable, so it must bring its own closing
// full stop.
std::string gateway_token_not_stored(std::string_view reason) {
    return text::concat({"The Quorvane AI access token could not be stored: ", reason});
}

std::string token_too_long(std::size_t max_bytes) {
    return text::concat(
        {"This access token cannot be used: it is longer than ", std::to_string(max_bytes), " characters."});
}

// The key file's sentence is closed by the full stop added here; one ending in its own would show
// two.
std::string gateway_token_key_unusable(std::string_view key_file_sentence) {
    return text::concat(
        {"The Quorvane AI access token was not stored. ", key_file_sentence,
         ". Start Quorvane once so that it makes a new key file, then install the token again."});
}

}  // namespace qv::ai_gateway_errors
