// The asset: scheme's scope: allowed folders and picked files are served; "..", symbolic
// links and encodings that lead elsewhere are not.
#include "shell/asset_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// A folder tree on disk for one test, removed when the test ends. The process id and the object's
// address in the name keep test runs and trees that exist at the same time apart.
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
        // Both links lie inside the data folder but lead out of it, so a check of the path's text
        // alone would accept them.
        fs::create_symlink(root / "outside" / "secret.txt", root / "data" / "media" / "link.png");
        fs::create_directory_symlink(root / "outside", root / "data" / "escape");
    }
    ~TempTree() {
        // The overload with an error code does not throw, which matters in a destructor. The links
        // are removed as links, so what they point to is not followed.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Parent folders must exist already: a stream that cannot open its file fails silently here,
    // and the test would then run without that file.
    static void write(fs::path const& path) { std::ofstream(path) << "x"; }
};

// Encodes the slashes of the path too and puts one plain slash in front: "/tmp/a b" becomes
// "/%2Ftmp%2Fa%20b".
std::string encoded(fs::path const& path) {
    std::string out = "/";
    // The bytes must be unsigned: isalnum is undefined for negative values other than EOF, and a
    // negative char would print as more than two hex digits.
    for (unsigned char c : path.string()) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing NUL.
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
    // Only this one file is allowed, so its neighbour secret.txt in the same folder must stay
    // refused.
    scope.allow_file(tree.root / "outside" / "picked.jpg");

    struct Case {
        char const* name;
        std::string url_path;
        bool served;
    };
    // The refusals cover paths that lead out once ".." or a link is followed, paths that name no
    // regular file, and text that does not decode to a usable absolute path.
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
    // "data-other" starts with the same letters as the allowed "data", so comparing strings
    // instead of whole path components would serve it. The file is really there, so the refusal
    // cannot come from its absence.
    fs::create_directories(tree.root / "data-other");
    TempTree::write(tree.root / "data-other" / "x.png");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto resolved = scope.resolve(c.url_path);
        EXPECT_EQ(resolved.ok(), c.served) << (resolved.ok() ? resolved->string() : resolved.error().message);
    }
}

// The data folder as the program lays it out: only the library folders are served, never
// the databases, logs, keys and settings files beside or inside them.
TEST(AssetScope, serves_the_library_folders_and_never_private_files) {
    TempTree tree;
    fs::path const data = tree.root / "data";
    for (auto folder : {"thumbnails", "fonts", "presentation_imports", "recordings", "logs"}) {
        fs::create_directories(data / folder);
    }
    // These files are all created, so a refusal below is the scope's decision and not a missing
    // file. The last three lie in the served media folder and must be refused by their extension,
    // in upper case as well.
    char const* const files[] = {
        "quorvane_data.db",
        "quorvane_data.db-wal",
        "quorvane_data.db-shm",
        "outputs.json",
        "remote_tls.json",
        "logs/app.log",
        "logs/app.log.1",
        "logs/panic.log",
        "thumbnails/a.jpg",
        "fonts/Inter-Bold.woff2",
        "presentation_imports/deck/slide-1.png",
        "recordings/recording-20260101-100000.mp4",
        "media/copy.db",
        "media/SERVER.KEY",
        "media/cert.pem",
    };
    fs::create_directories(data / "presentation_imports" / "deck");
    for (auto file : files) TempTree::write(data / file);
    // The name looks like an image and sits in a served folder, but the target is the database:
    // the decision has to rest on the resolved path.
    fs::create_symlink(data / "quorvane_data.db", data / "media" / "looks-like.png");
    TempTree::write(tree.root / "outside" / "picked.db");

    AssetScope scope;
    scope.allow_library_of(data);
    // Picking a file by hand does not lift the ban on private kinds of file; this one is refused
    // although it is allowed by name.
    scope.allow_file(tree.root / "outside" / "picked.db");
    struct Case {
        fs::path path;
        bool served;
    };
    // Files directly in the data folder are refused whatever their kind, and so is everything
    // tried under logs, because only the library folders are open.
    Case const cases[] = {
        {data / "media" / "a b.png", true},
        {data / "thumbnails" / "a.jpg", true},
        {data / "fonts" / "Inter-Bold.woff2", true},
        {data / "presentation_imports" / "deck" / "slide-1.png", true},
        {data / "recordings" / "recording-20260101-100000.mp4", true},
        {data / "quorvane_data.db", false},
        {data / "quorvane_data.db-wal", false},
        {data / "quorvane_data.db-shm", false},
        {data / "outputs.json", false},
        {data / "remote_tls.json", false},
        {data / "logs" / "app.log", false},
        {data / "logs" / "app.log.1", false},
        {data / "logs" / "panic.log", false},
        {data / "media" / "copy.db", false},
        {data / "media" / "SERVER.KEY", false},
        {data / "media" / "cert.pem", false},
        {data / "media" / "looks-like.png", false},
        {data / "media" / ".." / "quorvane_data.db", false},
        {tree.root / "outside" / "picked.db", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(scope.resolve(encoded(c.path)).ok(), c.served);
    }
}

// A library folder that is itself a link serves only while it leads inside the data folder:
// `fonts` linked to an outside folder once served a key file without an extension.
TEST(AssetScope, a_linked_library_folder_serves_only_inside_the_data_folder) {
    TempTree tree;
    fs::path const data = tree.root / "data";
    TempTree::write(tree.root / "outside" / "stream-key");
    TempTree::write(data / "outputs.json");
    fs::create_directories(data / "store" / "thumbs");
    TempTree::write(data / "store" / "thumbs" / "a.jpg");
    // One link leads outside, one back to the data folder itself and one to a folder deeper inside
    // it. Only the last may serve: if the second did, recordings/outputs.json would hand out the
    // settings file that lies directly in the data folder.
    fs::create_directory_symlink(tree.root / "outside", data / "fonts");
    fs::create_directory_symlink(data, data / "recordings");
    fs::create_directory_symlink(data / "store" / "thumbs", data / "thumbnails");

    AssetScope scope;
    scope.allow_library_of(data);
    // Made after the scope was set up: followed at each use all the same.
    fs::create_directory_symlink(tree.root / "outside", data / "presentation_imports");
    struct Case {
        fs::path path;
        bool served;
    };
    // The target of a refused link is also asked for by its own path, to show that setting up the
    // scope did not open the target folder itself.
    Case const cases[] = {
        {data / "fonts" / "stream-key", false},
        {tree.root / "outside" / "stream-key", false},
        {data / "presentation_imports" / "picked.jpg", false},
        {data / "recordings" / "outputs.json", false},
        {data / "outputs.json", false},
        {data / "thumbnails" / "a.jpg", true},
        {data / "media" / "a b.png", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(scope.resolve(encoded(c.path)).ok(), c.served);
    }
}

// A scope with nothing allowed refuses a path with the NotFound kind and a fixed sentence that
// gives neither the path nor the reason, so the page cannot learn from it whether the file exists.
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
    // Hex digits count in either case, and an escape needs two of them. An encoded NUL is refused
    // like a malformed escape, since C file functions would end the path there.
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
            // Stops the test here if decoding succeeded, as there would be no error to read on the
            // next line.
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
