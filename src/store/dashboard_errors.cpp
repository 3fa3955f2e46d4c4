// The dashboard pull's sentences, in one place.
#include "store/dashboard_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::dashboard_errors {

using text::concat;

// Builds the sentences a failed dashboard pull reports, each by setting the caller's reason or
// label into a fixed frame. The functions hold no state and return a string of their own, so the
// views passed in need to live only for the call.
std::string device_unreadable(std::string_view reason) {
    return concat("The dashboard device credential could not be read: ", reason);
}
std::string client_not_started(std::string_view reason) {
    return concat("Cloud sync client could not start: ", reason);
}
std::string token_not_exchanged(std::string_view reason) {
    return concat("Could not exchange the device credential: ", reason);
}
std::string plans_not_pulled(std::string_view reason) {
    return concat("Could not pull service plans: ", reason);
}
std::string presentations_not_pulled(std::string_view reason) {
    return concat("Could not pull presentation metadata: ", reason);
}
std::string http_failure(std::string_view label, std::string_view status_text,
                         std::string_view trimmed_body) {
    std::string text = concat(label, " failed with HTTP ");
    text += status_text;
    // Only a length of zero selects the short form, so the caller must trim first: a lone line
    // break would count as a body.
    if (trimmed_body.empty()) return text + ".";
    return concat(text + ": ", trimmed_body);
}
std::string invalid_response(std::string_view label, std::string_view reason) {
    return concat(concat(label, " returned an invalid response: "), reason);
}

}  // namespace qv::dashboard_errors
