// The font files the operator added to <data>/fonts, grouped into families by
// their file names. Reads the folder at the time of the call; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

struct FontFile {
    std::string file_name;
    std::string path;  // parts that are not UTF-8 replaced by U+FFFD
};

struct FontFamily {
    std::string family_name;
    std::vector<FontFile> files;  // by file_name, byte order
};

json::TypeOps const& json_ops(json::Tag<FontFile>);
json::TypeOps const& json_ops(json::Tag<FontFamily>);

// "Roboto-Bold" -> "Roboto"; "-Light" -> "-Light" (nothing before the separator).
std::string font_family_name(std::string const& base_name);

// The families in the byte order of their names. A missing folder is an empty list.
Result<std::vector<FontFamily>> list_font_families(std::filesystem::path const& fonts_folder);

}  // namespace qv
