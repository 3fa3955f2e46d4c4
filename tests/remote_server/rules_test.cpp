// The remote server's small rules: the remembered port, the Origin check, which peers
// may connect, the confinement of static files, and device names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "remote/server/remote_server_rules.hpp"

namespace qv {
namespace {

TEST(RemotePortFile, ReadsOnlyAPortNumber) {
    struct Case {
        char const* text;
        std::optional<std::uint16_t> port;
    };
    // Whitespace around the number and a single plus sign are accepted, and the range is 1 to
    // 65535. 70000 must be refused rather than cut to 16 bits, which would give 4464. Leading
    // zeros are refused even where the value would fit, as in 0008443.
    Case const cases[] = {
        {" 8443\r\n", 8443},     {"+8443", 8443},       {"8443", 8443},           {"65535", 65535},
        {"0", std::nullopt},     {"-1", std::nullopt},  {"70000", std::nullopt},  {"84a3", std::nullopt},
        {"", std::nullopt},      {"   ", std::nullopt}, {"++8443", std::nullopt}, {"0008443", std::nullopt},
        {"8 443", std::nullopt},
    };
    for (auto const& c : cases) EXPECT_EQ(parse_port_text(c.text), c.port) << '"' << c.text << '"';
}

TEST(RemoteOrigin, PassesOnlyTheServersOwnSecureAddressesAndPort) {
    std::vector<std::string> const addresses{"192.168.1.20", "10.200.0.2"};
    struct Case {
        std::optional<std::string_view> origin;
        bool allowed;
    };
    Case const cases[] = {
        {std::nullopt, true},
        {"https://192.168.1.20:8443", true},
        {"https://10.200.0.2:8443", true},
        {"https://localhost:8443", true},
        {"https://127.0.0.1:8443", true},
        {"https://[::1]:8443", true},
        {"https://192.168.1.20:9000", false},
        {"https://192.168.1.20", false},
        {"http://192.168.1.20:8443", false},
        {"null", false},
        {"", false},
        {"https://", false},
        {"https://192.168.1.21:8443", false},
        {"https://127.0.0.10:8443", false},
        {"https://LOCALHOST:8443", false},
        {"https://evil.example:8443", false},
        {"https://192.168.1.20:8443/path", false},
        {"https://192.168.1.20:+8443", false},
        {"https://192.168.1.20:8443 ", false},
        {"https://192.168.1.20\t:8443", false},
        {"https://user@192.168.1.20:8443", false},
        {"https://[::1:8443", false},
        {"https://192.168.1.20:8443\xc3\xa9", false},
    };
    for (auto const& c : cases) {
        auto const check = check_origin(c.origin, addresses, 8443, false);
        // Prints a missing header differently from an empty one, since the two cases expect
        // opposite answers.
        EXPECT_EQ(check.allowed, c.allowed) << (c.origin ? std::string(*c.origin) : "(none)");
    }
    // A developer's own page on another loopback port, only by setting.
    EXPECT_FALSE(check_origin("http://localhost:5173", addresses, 8443, false).allowed);
    EXPECT_TRUE(check_origin("http://localhost:5173", addresses, 8443, true).allowed);
    // The setting opens loopback pages only: the same port on one of the server's own LAN
    // addresses is still refused.
    EXPECT_FALSE(check_origin("http://192.168.1.20:5173", addresses, 8443, true).allowed);
}

TEST(RemotePeers, OnlyLocalNetworksMayConnect) {
    struct Case {
        char const* ip;
        bool local;
    };
    Case const cases[] = {
        {"127.0.0.1", true},
        {"10.0.0.5", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"192.168.1.20", true},
        {"100.64.0.1", true},
        {"100.127.0.1", true},
        {"169.254.3.4", true},
        {"::1", true},
        {"fe80::1", true},
        {"fd00::1", true},
        {"::ffff:192.168.1.2", true},
        {"172.32.0.1", false},
        {"100.128.0.1", false},
        {"8.8.8.8", false},
        {"11.0.0.1", false},
        {"::ffff:8.8.8.8", false},
        {"2001:db8::1", false},
        {"not an ip", false},
        {"", false},
    };
    for (auto const& c : cases) EXPECT_EQ(is_local_peer(c.ip), c.local) << c.ip;
}

TEST(RemoteLanAddresses, AreLocalAndNeverLoopback) {
    // Reads the addresses of the machine running the test, so a machine without a LAN address
    // checks nothing here and still passes.
    for (auto const& address : local_lan_ipv4s()) {
        EXPECT_TRUE(is_local_peer(address)) << address;
        EXPECT_FALSE(address.starts_with("127.")) << address;
    }
}

// Builds a served folder, root, inside a larger one, base, that also holds a file which must not
// be served. Two links within root lead back out to base.
class CompanionFolder : public ::testing::Test {
protected:
    void SetUp() override {
        base = std::filesystem::temp_directory_path() / ("qv-companion-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same process id may have left; creating the links
        // below would fail if they already existed.
        std::filesystem::remove_all(base);
        root = base / "dist";
        std::filesystem::create_directories(root / "assets");
        std::filesystem::create_directories(root / "sub");
        write(root / "index.html", "<index>");
        write(root / "assets" / "app.js", "js");
        write(root / "sub" / "index.html", "<sub>");
        write(base / "secret.txt", "secret");
        std::filesystem::create_symlink(base / "secret.txt", root / "link.txt");
        // Both links have harmless-looking paths inside root, so a check on the text of the path
        // would let them through; only resolving them shows that they lead outside.
        std::filesystem::create_directory_symlink(base, root / "up");
    }
    void TearDown() override { std::filesystem::remove_all(base); }
    static void write(std::filesystem::path const& path, std::string_view text) {
        // The temporary stream is flushed and closed at the end of the statement, so the content
        // is on disk before a test reads it.
        std::ofstream(path, std::ios::binary) << text;
    }
    std::filesystem::path base;
    std::filesystem::path root;
};

TEST_F(CompanionFolder, ServesOnlyRegularFilesInsideIt) {
    // The function answers resolved paths, and the temporary folder may itself be reached through
    // a link, so the expected paths are resolved too.
    auto const real = std::filesystem::canonical(root);
    struct Case {
        char const* target;
        std::optional<std::filesystem::path> file;
    };
    // Targets are judged after the query is cut off and the escapes are decoded. %61 is the letter
    // a, so /assets/%61pp.js finds app.js, while /assets/..%2f..%2fsecret.txt becomes
    // /assets/../../secret.txt, which is the file in base. A decoded zero byte is refused, as it
    // would end the name early for system calls. A folder answers with its index.html.
    Case const cases[] = {
        {"/assets/app.js", real / "assets" / "app.js"},
        {"/assets/app.js?v=2", real / "assets" / "app.js"},
        {"/assets/%61pp.js", real / "assets" / "app.js"},
        {"/sub/", real / "sub" / "index.html"},
        {"/", real / "index.html"},
        {"/../secret.txt", std::nullopt},
        {"/%2e%2e/secret.txt", std::nullopt},
        {"/%2E%2E%2Fsecret.txt", std::nullopt},
        {"/..%2fsecret.txt", std::nullopt},
        {"/assets/..%2f..%2fsecret.txt", std::nullopt},
        {"/link.txt", std::nullopt},
        {"/up/secret.txt", std::nullopt},
        {"/assets/app.js%00.png", std::nullopt},
        {"/..\\secret.txt", std::nullopt},
        {"/missing.js", std::nullopt},
        {"/%zz", std::nullopt},
        {"/%2", std::nullopt},
        {"relative", std::nullopt},
    };
    for (auto const& c : cases) EXPECT_EQ(confined_static_file(root, c.target), c.file) << c.target;
    EXPECT_EQ(confined_static_file({}, "/index.html"), std::nullopt);
}

TEST(RemoteDeviceName, FollowsTheRenameRule) {
    struct Case {
        std::string_view given;
        std::string_view kept;
    };
    // Control characters are removed, not turned into spaces, and the ends are trimmed; a name
    // with nothing left gets the default. Of the two digit strings the first has 48 characters and
    // is kept, the second has 49 and is replaced by the default rather than cut. Letters outside
    // ASCII survive whole.
    Case const cases[] = {
        {"  Pastor's phone  ", "Pastor's phone"},
        {"Tab\tlet\n", "Tablet"},
        {"", "Remote device"},
        {" \x01\x02 ", "Remote device"},
        {std::string_view("\xc3\xa9\xc3\xa9\xc3\xa9"), "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"012345678901234567890123456789012345678901234567",
         "012345678901234567890123456789012345678901234567"},
        {"0123456789012345678901234567890123456789012345678", "Remote device"},
    };
    for (auto const& c : cases) EXPECT_EQ(normalized_device_name(c.given), c.kept) << c.given;
}

}  // namespace
}  // namespace qv
