// The device's access tokens: installed and served back, refused when a header
// could not carry them, a missing or damaged file answered with a sentence that
// never repeats a token, and the file kept private.
#include "store/device_credentials.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.hpp"
#include "base/child_process.hpp"

namespace qv {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(DeviceCredentials, serves_both_tokens) {
    TempFolder data;
    DeviceCredentials credentials(data.path());
    ASSERT_TRUE(credentials.install_gateway_token("gw-token-123").ok());
    write_file(
        data / "cloud-device.json",
        R"({"deviceToken":"dash-token-456","organizationId":"o","machineId":"m","dashboardUrl":"https://d"})");

    EXPECT_EQ(credentials.gateway_token().value_or("none"), "gw-token-123");
    EXPECT_EQ(credentials.dashboard_token().value_or("none"), "dash-token-456");

    struct stat info {};
    ASSERT_EQ(::stat((data / "ai-gateway.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::read_file(data / "ai-gateway.json"), "{\n  \"accessToken\": \"gw-token-123\"\n}");

    ASSERT_TRUE(credentials.install_gateway_token("gw-token-789").ok());
    EXPECT_EQ(credentials.gateway_token().value_or("none"), "gw-token-789");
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
    for (std::string token : {std::string(""), std::string("two\nlines"), std::string(" padded"),
                              std::string("padded "), std::string("nul\0x", 5)}) {
        SCOPED_TRACE(token);
        auto installed = credentials.install_gateway_token(token);
        ASSERT_FALSE(installed.ok());
        EXPECT_EQ(
            installed.error().message,
            "This access token cannot be used: it is empty, has white space at an end or holds characters "
            "that a request header cannot carry.");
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
