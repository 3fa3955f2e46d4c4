// The AI gateway address and the transcription socket address formed from it: the
// override, the rewrite of the scheme, trailing slashes, the refusal of a plain
// address to another machine, and the parts the WebSocket client takes from it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "../support/temp_folder.hpp"
#include "assistant/transcription/transcription_socket_address.hpp"
#include "base/panic_log.hpp"
#include "env_override.hpp"
#include "events/app_log.hpp"
#include "store/ai_gateway.hpp"

namespace qv {
namespace {

std::string answer(Result<std::string> const& result) {
    return result ? *result : "error: " + result.error().message;
}

constexpr char const* PLAIN_REFUSED =
    "error: The AI gateway address in QUORVANE_AI_GATEWAY_URL must start with https:// or wss:// unless it "
    "names "
    "this computer, so that the access token is never sent unencrypted.";

TEST(GatewayAddress, endpoints_from_the_override) {
    struct AddressCase {
        char const* name;
        std::optional<std::string> override_value;
        std::string socket;  // the socket address, or "error: ..."
        std::string config;  // the settings endpoint, or "error: ..."
    };
    AddressCase const cases[] = {
        {"built in when unset", std::nullopt, "wss://ai.quorvane.app/v1/asr",
         "https://ai.quorvane.app/v1/asr/config"},
        {"https becomes wss", "https://gateway.example.org", "wss://gateway.example.org/v1/asr",
         "https://gateway.example.org/v1/asr/config"},
        {"http with a port and a slash to loopback", "http://127.0.0.1:8787/", "ws://127.0.0.1:8787/v1/asr",
         "http://127.0.0.1:8787/v1/asr/config"},
        {"three trailing slashes go", "https://gateway.example.org///", "wss://gateway.example.org/v1/asr",
         "https://gateway.example.org/v1/asr/config"},
        {"a path is kept", "https://example.org/gateway/", "wss://example.org/gateway/v1/asr",
         "https://example.org/gateway/v1/asr/config"},
        {"capital HTTPS is not rewritten", "HTTPS://gateway.example.org",
         "HTTPS://gateway.example.org/v1/asr", "HTTPS://gateway.example.org/v1/asr/config"},
        {"wss kept", "wss://gateway.example.org/", "wss://gateway.example.org/v1/asr",
         "wss://gateway.example.org/v1/asr/config"},
        {"ws to localhost", "ws://localhost:9000", "ws://localhost:9000/v1/asr",
         "ws://localhost:9000/v1/asr/config"},
        {"http to IPv6 loopback", "http://[::1]:9000", "ws://[::1]:9000/v1/asr",
         "http://[::1]:9000/v1/asr/config"},
        {"empty override is taken as it is", "", "/v1/asr", "/v1/asr/config"},
        {"http to another machine", "http://gateway.example.org", PLAIN_REFUSED, PLAIN_REFUSED},
        {"capital HTTP to another machine", "HTTP://gateway.example.org", PLAIN_REFUSED, PLAIN_REFUSED},
        {"ws to another machine", "ws://10.0.0.5:8080", PLAIN_REFUSED, PLAIN_REFUSED},
        {"loopback name as user information", "http://127.0.0.1@gateway.example.org/", PLAIN_REFUSED,
         PLAIN_REFUSED},
        {"loopback-looking name", "http://127.0.0.1.example.org/", PLAIN_REFUSED, PLAIN_REFUSED},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::GatewayOverride override_value(c.override_value);
        EXPECT_EQ(answer(transcription_socket_url()), c.socket);
        EXPECT_EQ(answer(ai_gateway_endpoint("/v1/asr/config")), c.config);
    }
}

TEST(GatewayAddress, override_is_logged_once_without_what_it_carries) {
    testing::TempFolder data;
    set_log_folder(data / "logs");
    {
        testing::GatewayOverride override_value(
            std::string("http://user:s3cret@127.0.0.1:8787/path?key=abc"));
        for (int round = 0; round < 3; ++round) ASSERT_TRUE(transcription_socket_url().ok());
        ASSERT_TRUE(ai_gateway_endpoint("/v1/asr/config").ok());
    }
    ASSERT_TRUE(flush_app_log(std::chrono::seconds(5)));
    clear_log_folder();
    std::string const log = testing::read_file(data / "logs" / "app.log");
    std::string const line =
        "[ai-gateway] The AI gateway address comes from QUORVANE_AI_GATEWAY_URL: http://127.0.0.1:8787";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("key=abc"), std::string::npos);
}

TEST(GatewayAddress, override_that_is_not_utf8_falls_back) {
    testing::GatewayOverride override_value(
        std::string("https://ex\xff"
                    "ample.org"));
    EXPECT_EQ(resolve_ai_gateway_url(), "https://ai.quorvane.app");
}

TEST(GatewayAddress, socket_address_parts) {
    using assistant::parse_socket_address;
    using assistant::SocketAddress;
    struct PartsCase {
        char const* address;
        std::string expected;  // "secure host port host_header target", or the sentence
    };
    PartsCase const cases[] = {
        {"wss://ai.example.org/v1/asr", "wss ai.example.org 443 ai.example.org /v1/asr"},
        {"ws://127.0.0.1:8787/v1/asr", "ws 127.0.0.1 8787 127.0.0.1:8787 /v1/asr"},
        {"ws://[::1]:9000/v1/asr", "ws ::1 9000 [::1]:9000 /v1/asr"},
        {"WSS://ai.example.org/v1/asr", "wss ai.example.org 443 ai.example.org /v1/asr"},
        {"ws://user:secret@localhost/v1/asr", "ws localhost 80 localhost /v1/asr"},
        {"/v1/asr", "Could not start the transcription connection: the address is not a valid URI"},
        {"ws:///v1/asr", "Could not start the transcription connection: the address names no host"},
        {"ws://bad host/v1/asr",
         "Could not start the transcription connection: the address is not a valid URI"},
        {"ws://localhost:99999/v1/asr",
         "Could not start the transcription connection: the address names an invalid port"},
        {"ws://localhost:80x/v1/asr",
         "Could not start the transcription connection: the address names an invalid port"},
        {"HTTPS://ai.example.org/v1/asr",
         "Could not connect to the transcription service: the address scheme is not supported (only ws and "
         "wss are)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        auto parts = parse_socket_address(c.address);
        std::string const got = parts ? std::string(parts->secure ? "wss " : "ws ") + parts->host + " " +
                                            parts->port + " " + parts->host_header + " " + parts->target
                                      : parts.error().message;
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace qv
