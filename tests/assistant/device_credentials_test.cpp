// The device's access tokens: installed and served back, the gateway token stored
// protected with the per-user key file (an older plain one still read), refused when
// a header could not carry them, a missing, damaged or locked file answered with a
// sentence that never repeats a token, and the files kept private.
#include "store/device_credentials.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "base/child_process.hpp"
#include "store/secret_box.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

constexpr char const* TOKEN_LOCKED =
    "The Quorvane AI access token cannot be read: it does not open with this computer's key file; ask your "
    "administrator to install it again with qv-device-token.";
constexpr char const* TOKEN_NOT_USABLE_IN_FILE =
    "The Quorvane AI access token cannot be read: the file does not hold a usable token.";

unsigned mode_of(std::filesystem::path const& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(DeviceCredentials, serves_both_tokens) {
    TempFolder data;
    DeviceCredentials credentials(data.path());
    ASSERT_TRUE(credentials.install_gateway_token("gw-token-123").ok());
    write_file(
        data / "cloud-device.json",
        R"({"deviceToken":"dash-token-456","organizationId":"o","machineId":"m","dashboardUrl":"https://d"})");

    EXPECT_EQ(credentials.gateway_token().value_or("none"), "gw-token-123");
    EXPECT_EQ(credentials.dashboard_token().value_or("none"), "dash-token-456");

    ASSERT_TRUE(credentials.install_gateway_token("gw-token-789").ok());
    EXPECT_EQ(credentials.gateway_token().value_or("none"), "gw-token-789");
}

TEST(DeviceCredentials, the_stored_gateway_file_never_holds_the_token_and_reads_back) {
    std::string const tokens[] = {"gw-token-123", "inner\ttab-and-\"quote\"",
                                  std::string(MAX_SECRET_BYTES, 't')};
    TempFolder data;
    for (auto const& token : tokens) {
        SCOPED_TRACE(token.substr(0, 24));
        ASSERT_TRUE(DeviceCredentials(data.path()).install_gateway_token(token).ok());
        std::string const stored = read_file(data / "ai-gateway.json");
        EXPECT_EQ(stored.find(token), std::string::npos) << stored;
        EXPECT_TRUE(stored.starts_with("{\n  \"accessToken\": \"qv-protected:v1:")) << stored;
        EXPECT_EQ(mode_of(data / "ai-gateway.json"), 0600u);
        EXPECT_EQ(mode_of(data / "secret.key"), 0600u);
        // A later start reads it with the same key file.
        EXPECT_EQ(DeviceCredentials(data.path()).gateway_token().value_or("none"), token);
    }
}

// What the file holds decides what is read; a sentence never repeats the token.
TEST(DeviceCredentials, a_stored_gateway_token_reads_as_installed_or_answers_a_sentence) {
    TempFolder data;
    auto here = SecretBox::open(data.path());
    ASSERT_TRUE(here) << here.error().message;
    auto const sealed_here = [&](std::string_view token) { return here->protect(token).value_or("none"); };
    auto const sealed_elsewhere = [](std::string_view token) {
        return SecretBox::with_key({9, 9, 9}).protect(token).value_or("none");
    };
    struct Case {
        char const* name;
        std::string token;
        std::string stored;
        char const* error;  // nullptr: the token reads back
    };
    Case const cases[] = {
        {"an older file's plain token", "gw-plain-123", "gw-plain-123", nullptr},
        {"sealed with this key file", "gw-sealed-456", sealed_here("gw-sealed-456"), nullptr},
        {"sealed with another key file", "gw-other-789", sealed_elsewhere("gw-other-789"), TOKEN_LOCKED},
        {"a damaged protected text", "", "qv-protected:v1:zz", TOKEN_LOCKED},
        {"sealed here, but a header cannot carry it", "line-one", sealed_here("line-one\nline-two"),
         TOKEN_NOT_USABLE_IN_FILE},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(data / "ai-gateway.json", R"({"accessToken":")" + c.stored + "\"}");
        auto token = DeviceCredentials(data.path()).gateway_token();
        if (!c.error) {
            EXPECT_EQ(token.value_or("none"), c.token);
            continue;
        }
        ASSERT_FALSE(token.ok());
        EXPECT_EQ(token.error().message, c.error);
        EXPECT_TRUE(c.token.empty() || token.error().message.find(c.token) == std::string::npos);
    }
}

// The token is never lost without a word: a key file that cannot be used leaves both
// files as they are and tells the administrator what to do.
TEST(DeviceCredentials, a_key_file_that_cannot_be_used_stores_nothing_and_says_what_to_do) {
    TempFolder data;
    DeviceCredentials credentials(data.path());
    ASSERT_TRUE(credentials.install_gateway_token("gw-first-111").ok());
    std::string const stored = read_file(data / "ai-gateway.json");
    write_file(data / "secret.key", "short");

    auto installed = credentials.install_gateway_token("gw-second-222");
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(
        installed.error().message,
        "The Quorvane AI access token was not stored. The key file that protects stream keys cannot be "
        "used: the file is shorter than a key. Start Quorvane once so that it makes a new key file, then "
        "install the token again.");
    EXPECT_EQ(read_file(data / "ai-gateway.json"), stored);
    EXPECT_EQ(read_file(data / "secret.key"), "short");
    auto token = credentials.gateway_token();
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().message, TOKEN_LOCKED);

    // The program's start sets the key file aside; the token installed again reads.
    ASSERT_TRUE(SecretBox::open_or_renew(data.path()).box);
    ASSERT_TRUE(credentials.install_gateway_token("gw-second-222").ok());
    EXPECT_EQ(credentials.gateway_token().value_or("none"), "gw-second-222");
}

TEST(DeviceCredentials, missing_and_damaged_files_say_what_to_do) {
    TempFolder data;
    DeviceCredentials credentials(data.path());
    auto missing = credentials.gateway_token();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message,
              "This computer has no Quorvane AI access token yet. Ask your administrator to install one with "
              "qv-device-token.");
    EXPECT_EQ(credentials.dashboard_token().error().message,
              "This computer is not linked to the Quorvane Dashboard yet: no device credential was found.");

    struct DamagedCase {
        char const* name;
        char const* content;
    };
    DamagedCase const cases[] = {
        {"not JSON", "secret-token-abc"},
        {"token of another type", R"({"accessToken":12345})"},
        {"token with a line break", R"({"accessToken":"secret\ntoken"})"},
        {"empty token", R"({"accessToken":""})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(data / "ai-gateway.json", c.content);
        auto token = credentials.gateway_token();
        ASSERT_FALSE(token.ok());
        EXPECT_EQ(token.error().message,
                  "The Quorvane AI access token cannot be read: the file does not hold a usable token.");
    }
}

TEST(DeviceCredentials, a_token_path_that_is_no_file_is_refused_at_once) {
    TempFolder data;
    DeviceCredentials credentials(data.path());
    ASSERT_EQ(::mkfifo((data / "ai-gateway.json").c_str(), 0600), 0);
    auto token = credentials.gateway_token();
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().message,
              "The Quorvane AI access token cannot be read: it is not a regular file.");

    std::filesystem::create_directories(data / "cloud-device.json");
    EXPECT_EQ(credentials.dashboard_token().error().message,
              "The dashboard device credential could not be read: it is not a regular file");
}

TEST(DeviceCredentials, refuses_a_token_a_header_cannot_carry) {
    TempFolder data;
    DeviceCredentials credentials(data.path());
    std::string const not_usable =
        "This access token cannot be used: it is empty, has white space at an end or holds characters that a "
        "request header cannot carry.";
    struct Case {
        std::string token;
        std::string error;
    };
    Case const cases[] = {
        {"", not_usable},
        {"two\nlines", not_usable},
        {" padded", not_usable},
        {"padded ", not_usable},
        {std::string("nul\0x", 5), not_usable},
        {std::string(MAX_SECRET_BYTES + 1, 't'),
         "This access token cannot be used: it is longer than 4096 characters."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.token.substr(0, 24));
        auto installed = credentials.install_gateway_token(c.token);
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(installed.error().message, c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(data / "ai-gateway.json"));
}

TEST(DeviceCredentials, administrator_tool_installs_the_token_from_standard_input) {
    TempFolder data;
    std::string const tool = std::string(QV_BINARY_DIR) + "/src/tools/qv-device-token";
    auto installed = ChildProcess::run({.program = tool,
                                        .arguments = {"--data-dir", data.path().string()},
                                        .timeout = std::chrono::seconds(10),
                                        .input = std::string("gw-from-stdin-42\n")});
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(installed->exit_code, 0) << installed->err;
    EXPECT_EQ(installed->out, "The Quorvane AI access token is installed.\n");
    EXPECT_EQ(DeviceCredentials(data.path()).gateway_token().value_or("none"), "gw-from-stdin-42");
    EXPECT_EQ(read_file(data / "ai-gateway.json").find("gw-from-stdin-42"), std::string::npos);

    auto refused = ChildProcess::run({.program = tool,
                                      .arguments = {"--data-dir", data.path().string()},
                                      .timeout = std::chrono::seconds(10),
                                      .input = std::string("two\nlines")});
    ASSERT_TRUE(refused.ok()) << refused.error().message;
    EXPECT_EQ(refused->exit_code, 1);
    EXPECT_EQ(refused->err.find("lines"), std::string::npos) << refused->err;
    EXPECT_EQ(DeviceCredentials(data.path()).gateway_token().value_or("none"), "gw-from-stdin-42");
}

}  // namespace
}  // namespace qv
