// The asset: scheme's scope: allowed folders and picked files are served; "..", symbolic
// links and encodings that lead elsewhere are not.
#include "shell/asset_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

struct TempTree {
    fs::path root;

    TempTree() {
        root = fs::temp_directory_path() / ("qv-asset-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(root / "data" / "media");
        fs::create_directories(root / "outside");
        write(root / "data" / "media" / "a b.png");
        write(root / "outside" / "secret.txt");
        write(root / "outside" / "picked.jpg");
        fs::create_symlink(root / "outside" / "secret.txt", root / "data" / "media" / "link.png");
        fs::create_directory_symlink(root / "outside", root / "data" / "escape");
    }
    ~TempTree() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    static void write(fs::path const& path) { std::ofstream(path) << "x"; }
};

std::string encoded(fs::path const& path) {
    std::string out = "/";
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

TEST(AssetScope, serves_allowed_files_and_refuses_escapes) {
    TempTree tree;
    AssetScope scope;
    scope.allow_folder(tree.root / "data");
    scope.allow_file(tree.root / "outside" / "picked.jpg");

    struct Case {
        char const* name;
        std::string url_path;
        bool served;
    };
    Case const cases[] = {
        {"file in an allowed folder, encoded", encoded(tree.root / "data" / "media" / "a b.png"), true},
        {"plain path", (tree.root / "data" / "media" / "a b.png").string(), true},
        {"picked file", encoded(tree.root / "outside" / "picked.jpg"), true},
        {"file outside", encoded(tree.root / "outside" / "secret.txt"), false},
        {"dot-dot out of the folder", encoded(tree.root / "data" / ".." / "outside" / "secret.txt"), false},
        {"symbolic link to a file outside", encoded(tree.root / "data" / "media" / "link.png"), false},
        {"symbolic link to a folder outside", encoded(tree.root / "data" / "escape" / "secret.txt"), false},
        {"the folder itself", encoded(tree.root / "data"), false},
        {"missing file", encoded(tree.root / "data" / "none.png"), false},
        {"relative path", "/data%2Fmedia", false},
        {"malformed escape", "/%2", false},
        {"encoded NUL", encoded(tree.root / "data" / "media") + "%00x", false},
        {"sibling folder with the same prefix", encoded(tree.root / "data-other" / "x.png"), false},
    };
    fs::create_directories(tree.root / "data-other");
    TempTree::write(tree.root / "data-other" / "x.png");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = scope.resolve(c.url_path);
        EXPECT_EQ(resolved.ok(), c.served) << (resolved.ok() ? resolved->string() : resolved.error().message);
    }
}

TEST(AssetScope, refusals_are_not_found_with_one_sentence) {
    AssetScope scope;
    auto resolved = scope.resolve("/etc/passwd");
    ASSERT_FALSE(resolved.ok());
    EXPECT_EQ(resolved.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(resolved.error().message, "This file is not available to the page.");
}

TEST(AssetScope, percent_decoding) {
    struct Case {
        char const* text;
        char const* expected;  // null: refused
    };
    Case const cases[] = {
        {"%2Fhome%2Fa%20b", "/home/a b"},
        {"plain", "plain"},
        {"%e2%82%ac", "\xe2\x82\xac"},
        {"%", nullptr},
        {"%4", nullptr},
        {"%zz", nullptr},
        {"a%00b", nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = percent_decode(c.text);
        if (!c.expected) {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.error().message, "The address holds a malformed escape.");
        } else {
            ASSERT_TRUE(decoded.ok());
            EXPECT_EQ(decoded.value(), c.expected);
        }
    }
}

}  // namespace
}  // namespace qv::shell
