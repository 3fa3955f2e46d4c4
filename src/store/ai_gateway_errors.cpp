// The sentences of the AI gateway address and of the device's access tokens.
#include "store/ai_gateway_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::ai_gateway_errors {

std::string gateway_token_unreadable(std::string_view reason) {
    return text::concat({"The Quorvane AI access token cannot be read: ", reason, "."});
}

std::string gateway_token_not_stored(std::string_view reason) {
    return text::concat({"The Quorvane AI access token could not be stored: ", reason});
}

}  // namespace qv::ai_gateway_errors
