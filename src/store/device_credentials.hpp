// The device's two access tokens: the AI gateway token and the dashboard token. Every
// gateway and dashboard request asks this accessor; no token is ever written to a log
// line, an event, an answer or an error sentence.
//
// The dashboard token is the one in "cloud-device.json" (read by load_dashboard_device).
// The gateway token lives beside it in "ai-gateway.json": mode 0600 in the data folder,
// replaced atomically, {"accessToken": "qv-protected:v1:..."}, the token protected with
// the per-user key file (SecretBox); a plain token of an older file is still read. It
// reaches the device through install_gateway_token (the administrator's qv-device-token
// tool).
// Any thread: each call reads or replaces the file on its own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view AI_GATEWAY_TOKEN_FILE = "ai-gateway.json";

struct AiGatewayCredential {
    std::string access_token;
};
json::TypeOps const& json_ops(json::Tag<AiGatewayCredential>);

class DeviceCredentials {
public:
    explicit DeviceCredentials(std::filesystem::path data_dir) : m_data_dir(std::move(data_dir)) {}

    // The gateway token, or a sentence that says what to do when there is none.
    Result<std::string> gateway_token() const;
    // The dashboard token of cloud-device.json, or the dashboard's own sentence.
    Result<std::string> dashboard_token() const;

    // Stores the gateway token, replacing any earlier one. A token must not be empty,
    // have white space at either end, hold a character a request header cannot carry or
    // be longer than MAX_SECRET_BYTES. A key file that cannot be used stores nothing.
    Result<void> install_gateway_token(std::string_view token) const;

private:
    std::filesystem::path m_data_dir;
};

}  // namespace qv
