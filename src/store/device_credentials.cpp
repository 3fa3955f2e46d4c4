// The device's access tokens: ai-gateway.json for the gateway, cloud-device.json
// for the dashboard.
#include "store/device_credentials.hpp"

#include "base/atomic_file.hpp"
#include "store/ai_gateway_errors.hpp"
#include "store/dashboard_device.hpp"
#include "store/file_text.hpp"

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

}  // namespace

Result<std::string> DeviceCredentials::gateway_token() const {
    auto text = read_small_file(m_data_dir / AI_GATEWAY_TOKEN_FILE, MAX_TOKEN_FILE_BYTES);
    if (!text)
        return Error{ai_gateway_errors::gateway_token_unreadable(text.error().message), text.error().kind};
    if (!*text) return Error::not_found(std::string(ai_gateway_errors::GATEWAY_TOKEN_MISSING));
    // The reader's own sentence may quote a value of the file, so it is not passed on.
    auto credential = json::from_text<AiGatewayCredential>(**text);
    if (!credential || !is_usable_token(credential->access_token)) {
        return Error::invalid(
            ai_gateway_errors::gateway_token_unreadable("the file does not hold a usable token"));
    }
    return std::move(credential->access_token);
}

Result<std::string> DeviceCredentials::dashboard_token() const {
    auto device = TRY(load_dashboard_device(m_data_dir));
    return std::move(device.device_token);
}

Result<void> DeviceCredentials::install_gateway_token(std::string_view token) const {
    if (!is_usable_token(token)) return Error::invalid(std::string(ai_gateway_errors::TOKEN_NOT_USABLE));
    std::string const text = json::to_pretty(AiGatewayCredential{.access_token = std::string(token)});
    auto written = write_file_atomically(m_data_dir / AI_GATEWAY_TOKEN_FILE, text, {.mode = 0600});
    if (!written) return Error::io(ai_gateway_errors::gateway_token_not_stored(written.error().message));
    return {};
}

}  // namespace qv
