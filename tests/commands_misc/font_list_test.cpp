// The operator's fonts: which files count, how they group into families, and
// the JSON shape list_fonts answers.
#include "app/font_list.hpp"

#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"

namespace qv {
namespace {

using testing::TempFolder;
using testing::write_file;

// The cut is at whichever of "-" and "_" comes first: "Open Sans-Light_Italic" gives "Open Sans".
// A separator at the very start would leave nothing, so "-Light" stays whole. Spaces round the
// result are trimmed, as in "  Lora -Bold".
TEST(FontFamilyName, takes_the_part_before_the_first_separator) {
    struct Case {
        char const* base_name;
        char const* family;
    } const cases[] = {
        {"Roboto-Bold", "Roboto"}, {"Roboto_Italic", "Roboto"}, {"Open Sans-Light_Italic", "Open Sans"},
        {"-Light", "-Light"},      {"_Thin", "_Thin"},          {"  Lora -Bold", "Lora"},
        {"Inter", "Inter"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.base_name);
        EXPECT_EQ(font_family_name(c.base_name), c.family);
    }
}

TEST(ListFontFamilies, groups_sorts_and_skips_non_fonts) {
    TempFolder data;
    auto const fonts = data / "fonts";
    // Written out of order, so the expected order must come from sorting. The extension counts in
    // either case, while "ttf" and ".ttf" have no extension after a base name and are skipped.
    for (char const* name : {"Roboto_Italic.woff2", "Roboto-Bold.ttf", "OpenSans-Regular.TTF", "-Light.otf",
                             "Inter.woff", "notes.txt", "ttf", ".ttf"}) {
        write_file(fonts / name, "font");
    }
    // A folder with a font's name must not be listed; only its kind tells it apart.
    std::filesystem::create_directories(fonts / "Folder-Bold.ttf");

    auto families = list_font_families(fonts);
    ASSERT_TRUE(families.ok()) << families.error().message;

    // The order is by character value: "-" comes before the letters, and inside Roboto "-" comes
    // before "_", so Bold precedes Italic.
    Json const expected = {
        {{"family_name", "-Light"},
         {"files", {{{"file_name", "-Light.otf"}, {"path", (fonts / "-Light.otf").string()}}}}},
        {{"family_name", "Inter"},
         {"files", {{{"file_name", "Inter.woff"}, {"path", (fonts / "Inter.woff").string()}}}}},
        {{"family_name", "OpenSans"},
         {"files",
          {{{"file_name", "OpenSans-Regular.TTF"}, {"path", (fonts / "OpenSans-Regular.TTF").string()}}}}},
        {{"family_name", "Roboto"},
         {"files",
          {{{"file_name", "Roboto-Bold.ttf"}, {"path", (fonts / "Roboto-Bold.ttf").string()}},
           {{"file_name", "Roboto_Italic.woff2"}, {"path", (fonts / "Roboto_Italic.woff2").string()}}}}},
    };
    EXPECT_EQ(json::to_value(*families), expected);
}

// A folder that does not exist yet means no fonts, not an error.
TEST(ListFontFamilies, missing_or_empty_folder_is_an_empty_list) {
    TempFolder data;
    auto missing = list_font_families(data / "fonts");
    ASSERT_TRUE(missing.ok());
    EXPECT_TRUE(missing->empty());

    std::filesystem::create_directories(data / "fonts");
    auto empty = list_font_families(data / "fonts");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
}

// Here the path exists but is no folder, so the answer is an error and not the empty list a
// missing folder gives.
TEST(ListFontFamilies, a_fonts_file_instead_of_a_folder_is_reported) {
    TempFolder data;
    write_file(data / "fonts", "not a folder");
    auto families = list_font_families(data / "fonts");
    ASSERT_FALSE(families.ok());
    EXPECT_EQ(families.error().message,
              "The font folder \"" + (data / "fonts").string() + "\" cannot be listed: not a directory.");
}

}  // namespace
}  // namespace qv
