// The device's access tokens: ai-gateway.json for the gateway (protected with the
// per-user key file), cloud-device.json for the dashboard.
#include "store/device_credentials.hpp"

#include "base/atomic_file.hpp"
#include "store/ai_gateway_errors.hpp"
#include "store/dashboard_device.hpp"
#include "store/file_text.hpp"
#include "store/secret_box.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<AiGatewayCredential>) {
    static json::TypeOps const ops = json::record<AiGatewayCredential>(
        "AiGatewayCredential", {json::field("accessToken", &AiGatewayCredential::access_token)});
    return ops;
}

namespace {

constexpr std::uintmax_t MAX_TOKEN_FILE_BYTES = 64 * 1024;

bool is_usable_token(std::string_view token) {
    if (token.empty() || token.front() == ' ' || token.front() == '\t' || token.back() == ' ' ||
        token.back() == '\t') {
        return false;
    }
    for (unsigned char c : token) {
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    }
    return true;
}

Error not_usable() {
    return Error::invalid(
        ai_gateway_errors::gateway_token_unreadable("the file does not hold a usable token"));
}

}  // namespace

Result<std::string> DeviceCredentials::gateway_token() const {
    auto text = read_small_file(m_data_dir / AI_GATEWAY_TOKEN_FILE, MAX_TOKEN_FILE_BYTES);
    if (!text)
        return Error{ai_gateway_errors::gateway_token_unreadable(text.error().message), text.error().kind};
    if (!*text) return Error::not_found(std::string(ai_gateway_errors::GATEWAY_TOKEN_MISSING));
    // The reader's own sentence may quote a value of the file, so it is not passed on.
    auto credential = json::from_text<AiGatewayCredential>(**text);
    if (!credential) return not_usable();
    std::string token = std::move(credential->access_token);
    // A token stored before tokens were protected is plain text and reads as it is.
    if (SecretBox::is_protected(token)) {
        // A key file that cannot be used opens nothing; it is not set aside here, since
        // that would lock the stream keys behind the running program's back.
        auto box = SecretBox::open(m_data_dir);
        auto opened = box ? box->unprotect(token) : std::nullopt;
        if (!opened) {
            return Error::invalid(
                ai_gateway_errors::gateway_token_unreadable(ai_gateway_errors::GATEWAY_TOKEN_LOCKED));
        }
        token = std::move(*opened);
    }
    if (!is_usable_token(token)) return not_usable();
    return token;
}

Result<std::string> DeviceCredentials::dashboard_token() const {
    auto device = TRY(load_dashboard_device(m_data_dir));
    return std::move(device.device_token);
}

Result<void> DeviceCredentials::install_gateway_token(std::string_view token) const {
    if (!is_usable_token(token)) return Error::invalid(std::string(ai_gateway_errors::TOKEN_NOT_USABLE));
    if (token.size() > MAX_SECRET_BYTES)
        return Error::invalid(ai_gateway_errors::token_too_long(MAX_SECRET_BYTES));
    // open(), not open_or_renew(): a key file that cannot be used is the program's to set
    // aside at its start, where the operator is told which stream keys it locked. Here
    // nothing is written, the earlier token stays, and the administrator is told.
    auto box = SecretBox::open(m_data_dir);
    if (!box) return Error::io(ai_gateway_errors::gateway_token_key_unusable(box.error().message));
    auto sealed = box->protect(token);
    if (!sealed)
        return Error{ai_gateway_errors::gateway_token_not_stored(sealed.error().message),
                     sealed.error().kind};
    std::string const text = json::to_pretty(AiGatewayCredential{.access_token = std::move(*sealed)});
    auto written = write_file_atomically(m_data_dir / AI_GATEWAY_TOKEN_FILE, text, {.mode = 0600});
    if (!written) return Error::io(ai_gateway_errors::gateway_token_not_stored(written.error().message));
    return {};
}

}  // namespace qv
