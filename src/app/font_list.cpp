// Font families from file names: the family is the part of the name before
// its first "-" or "_", so Roboto-Bold.ttf and Roboto_Italic.woff2 share one.
#include "app/font_list.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <system_error>

#include "app/utility_errors.hpp"
#include "base/ascii_text.hpp"
#include "base/utf8.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<FontFile>) {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static json::TypeOps const ops =
        json::record<FontFile>("FontFile", {
                                               json::field("file_name", &FontFile::file_name),
                                               json::field("path", &FontFile::path),
                                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<FontFamily>) {
    static json::TypeOps const ops =
        json::record<FontFamily>("FontFamily", {
                                                   json::field("family_name", &FontFamily::family_name),
                                                   json::field("files", &FontFamily::files),
                                               });
    return ops;
}

namespace {

// Lower case and without the dot, as is_font_extension compares them: "TTF" is lowered to "ttf"
// and matches.
constexpr std::array<std::string_view, 4> FONT_EXTENSIONS = {"ttf", "otf", "woff", "woff2"};

bool is_font_extension(std::string_view extension) {
    std::string const lower = ascii_lower(extension);
    return std::find(FONT_EXTENSIONS.begin(), FONT_EXTENSIONS.end(), lower) != FONT_EXTENSIONS.end();
}

// Spelled out rather than using std::isspace, which depends on the locale and is undefined for
// negative char values such as UTF-8 bytes.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::string font_family_name(std::string const& base_name) {
    // Without a separator this is npos, and substr then takes the whole name: "Arial" stays
    // "Arial".
    auto const separator = base_name.find_first_of("-_");
    std::string_view prefix = std::string_view(base_name).substr(0, separator);
    return trimmed(prefix.empty() ? std::string_view(base_name) : prefix);
}

Result<std::vector<FontFamily>> list_font_families(std::filesystem::path const& fonts_folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(fonts_folder, error);
    if (error == std::errc::no_such_file_or_directory) return std::vector<FontFamily>{};
    if (error) {
        return Error::io(utility_errors::font_folder_unlisted(utf8::lossy(fonts_folder.string()),
                                                              utility_errors::errno_text(error.value())));
    }

    // The map's ordering gives the families in byte order, so the result needs no sort of its own.
    std::map<std::string, std::vector<FontFile>> families;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) break;  // an entry that cannot be read ends nothing but itself
        auto const& entry = *entries;
        std::error_code kind_error;
        // Follows links, so a link to a font file counts. A failed check answers false and skips
        // the entry; its separate error code leaves the loop's own untouched.
        if (!entry.is_regular_file(kind_error)) continue;
        auto const file_name = entry.path().filename().string();
        if (!utf8::is_valid(file_name)) continue;
        auto const extension = entry.path().extension().string();
        // extension() keeps the dot, so ".ttf" is cut to "ttf". The size test drops names with no
        // extension and names ending in a bare dot.
        if (extension.size() < 2 || !is_font_extension(extension.substr(1))) continue;
        // stem() removes only the last extension: "Roboto-Bold.ttf" becomes "Roboto-Bold" and is
        // filed under "Roboto". The first file of a family creates its entry.
        families[font_family_name(entry.path().stem().string())].push_back(
            {file_name, utf8::lossy(entry.path().string())});
    }

    std::vector<FontFamily> result;
    result.reserve(families.size());
    for (auto& [family_name, files] : families) {
        // A directory is listed in no set order, so sorting keeps the answer the same between
        // calls.
        std::stable_sort(files.begin(), files.end(),
                         [](FontFile const& a, FontFile const& b) { return a.file_name < b.file_name; });
        // The map's key is const and is copied; the file list is moved, leaving the map's lists
        // spent.
        result.push_back({family_name, std::move(files)});
    }
    return result;
}

}  // namespace qv
