// The dashboard pull's sentences, in one place.
#include "store/dashboard_errors.hpp"

namespace qv::dashboard_errors {

namespace {
std::string join(std::string_view head, std::string_view tail) {
    std::string text(head);
    text += tail;
    return text;
}
}  // namespace

std::string device_unreadable(std::string_view reason) {
    return join("The dashboard device credential could not be read: ", reason);
}
std::string client_not_started(std::string_view reason) {
    return join("Cloud sync client could not start: ", reason);
}
std::string token_not_exchanged(std::string_view reason) {
    return join("Could not exchange the device credential: ", reason);
}
std::string plans_not_pulled(std::string_view reason) {
    return join("Could not pull service plans: ", reason);
}
std::string presentations_not_pulled(std::string_view reason) {
    return join("Could not pull presentation metadata: ", reason);
}
std::string http_failure(std::string_view label, std::string_view status_text,
                         std::string_view trimmed_body) {
    std::string text = join(label, " failed with HTTP ");
    text += status_text;
    if (trimmed_body.empty()) return text + ".";
    return join(text + ": ", trimmed_body);
}
std::string invalid_response(std::string_view label, std::string_view reason) {
    return join(join(label, " returned an invalid response: "), reason);
}

}  // namespace qv::dashboard_errors
