// The folder rule of prop pictures: relative or absolute, a picture resolves
// inside the app data folder or the whole list is refused with the sentence the
// console shows.
#include "output/media_path_rule.hpp"

#include <gtest/gtest.h>

#include "scenes_test_support.hpp"

namespace qv {
namespace {

using testing::TempFolder;
using testing::write_file;

// Builds a small folder tree with pictures inside the app data folder, beside it and behind a
// link, then runs a table of prop paths through check_prop_paths. An expected error of "" stands
// for acceptance, so one string comparison covers both outcomes. The tested prop is the second of
// two and the first one is acceptable, which shows that a single bad picture refuses the list.
PropItem image(std::optional<std::string> path, std::string kind = "image") {
    return PropItem{.id = "p", .kind = std::move(kind), .path = std::move(path)};
}

TEST(MediaPathRule, prop_pictures_resolve_inside_the_data_folder_or_are_refused) {
    TempFolder root;
    auto data = root / "app";
    write_file(data / "media/logo.png", "png");
    write_file(data / "logos/badge.png", "png");
    // "app-old" starts with the same letters as "app", so a check that compared path text by
    // prefix would let it through.
    write_file(root / "app-old/logo.png", "png");
    write_file(root / "elsewhere/logo.png", "png");
    // The link itself lies inside the data folder and its target outside, so the refusal depends
    // on following links.
    std::filesystem::create_directory_symlink(root / "elsewhere", data / "media/link");
    auto in = [&](char const* relative) { return (data / relative).string(); };
    struct Case {
        char const* name;
        PropItem prop;
        std::string error;  // empty: accepted
    };
    // Relative paths start at the media folder: "../logos/badge.png" becomes app/logos/badge.png
    // and passes, while "../../elsewhere/logo.png" leaves app and is refused. A relative picture
    // may be absent; an absolute one must exist.
    Case const cases[] = {
        {"absolute inside", image(in("media/logo.png")), ""},
        {"absolute through dot-dot ending inside", image(in("media/../logos/badge.png")), ""},
        {"absolute with doubled slashes", image(data.string() + "//media//logo.png"), ""},
        {"relative in the library", image("logo.png"), ""},
        {"relative not yet present", image("later/new.png"), ""},
        {"relative one level up, still inside", image("../logos/badge.png"), ""},
        {"no path", image(std::nullopt), ""},
        {"empty path", image(""), ""},
        {"clock with any path", image("/etc/passwd", "clock"), ""},
        {"capitalised kind is not checked", image("/etc/passwd", "Image"), ""},
        {"absolute outside", image((root / "elsewhere/logo.png").string()),
         "Prop path must be inside the app data folder: " + (root / "elsewhere/logo.png").string()},
        {"neighbour folder sharing the prefix", image((root / "app-old/logo.png").string()),
         "Prop path must be inside the app data folder: " + (root / "app-old/logo.png").string()},
        {"absolute dot-dot out", image(in("media/../../elsewhere/logo.png")),
         "Prop path must be inside the app data folder: " + in("media/../../elsewhere/logo.png")},
        {"relative climbing out", image("../../elsewhere/logo.png"),
         "Prop path must be inside the app data folder: ../../elsewhere/logo.png"},
        {"link leading out", image("link/logo.png"),
         "Prop path must be inside the app data folder: link/logo.png"},
        {"absolute missing", image(in("media/gone.png")),
         "Prop path not accessible: No such file or directory"},
        {"windows drive form", image("C:\\pics\\logo.png"),
         "Prop path not accessible: No such file or directory"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // "fine.png" does not exist either, but it is relative and so passes; an error therefore
        // comes from the case's own prop.
        auto checked = check_prop_paths({image("fine.png"), c.prop}, data);
        EXPECT_EQ(checked ? "" : checked.error().message, c.error);
    }
}

}  // namespace
}  // namespace qv
