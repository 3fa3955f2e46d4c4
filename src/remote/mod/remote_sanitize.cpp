/*
 * Strips local paths out of JSON values in place. Strings are judged by how their text begins and
 * object entries by their key, and a recursive walk applies both tests at every depth. Display
 * items take a typed route first and fall back to that walk when they cannot be read as one.
 */
#include "remote/mod/remote_sanitize.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/utf8.hpp"
#include "model/display_item.hpp"

namespace qv {

namespace {

// Entries must be in small letters, because is_local_path_key lowers only the key it is given. The
// longest have 16 characters, the limit tested there; a longer name needs that limit raised.
constexpr std::array<std::string_view, 19> LOCAL_PATH_KEYS = {
    "src",
    "url",
    "path",
    "file",
    "poster",
    "filename",
    "filepath",
    "logopath",
    "file_path",
    "imagepath",
    "logo_path",
    "thumbnail",
    "image_path",
    "thumbnailpath",
    "thumbnail_path",
    "backgroundimage",
    "backgroundvideo",
    "background_image",
    "background_video",
};

using utf8::decode_at;
using utf8::is_white_space;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is lowered, so the prefix must be passed in small letters.
bool starts_with_any_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        if (lower(text[index]) != prefix[index]) return false;
    }
    return true;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto [code_point, length] = decode_at(text, start);
        if (!is_white_space(code_point)) break;
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last code point.
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xc0) == 0x80) --begin;
        // The decoded length must reach exactly to the end. With a broken tail it may not, and
        // trimming then stops rather than cutting into those bytes.
        auto [code_point, length] = decode_at(text, begin);
        if (begin + length != end || !is_white_space(code_point)) break;
        end = begin;
    }
    return text.substr(start, end - start);
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_at(text, at).second) ++count;
    return count;
}

bool is_local_path_text(std::string_view text) {
    auto const trimmed = trim_white_space(text);
    if (trimmed.starts_with("\\\\")) return true;
    // The size test comes first so that indexes 0 to 2 exist; "C:" alone does not match.
    if (trimmed.size() >= 3 && is_ascii_letter(trimmed[0]) && trimmed[1] == ':' &&
        (trimmed[2] == '/' || trimmed[2] == '\\'))
        return true;
    if (trimmed.starts_with("/") || trimmed.starts_with("~/")) return true;
    return starts_with_any_case(trimmed, "file:") || starts_with_any_case(trimmed, "asset:");
}

bool is_local_path_key(std::string_view key) {
    if (key.size() > 16) return false;  // longer than every listed name
    std::string lowered(key);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    return std::find(LOCAL_PATH_KEYS.begin(), LOCAL_PATH_KEYS.end(), lowered) != LOCAL_PATH_KEYS.end();
}

void sanitize_snapshot_paths(Json& value) {
    if (value.is_string()) {
        if (is_local_path_text(value.get_ref<std::string const&>())) value = std::string();
    } else if (value.is_array()) {
        for (auto& element : value) sanitize_snapshot_paths(element);
    } else if (value.is_object()) {
        auto& members = value.get_ref<Json::object_t&>();
        // Entries go by key whatever their value holds, and before the recursion, so removed
        // subtrees are not walked.
        std::erase_if(members, [](auto const& entry) { return is_local_path_key(entry.first); });
        for (auto& [key, member] : members) sanitize_snapshot_paths(member);
    }
}

void sanitize_display_item_value(Json& value) {
    if (value.is_null()) return;
    auto item = read_display_item(value);
    // A value that cannot be read as a display item may still contain paths, so it gets the
    // generic walk.
    if (!item) {
        sanitize_snapshot_paths(value);
        return;
    }
    value = json::to_value(sanitize_display_item_paths(*item));
}

// Members other than "template" stay as they are, and a value that is not an object is left alone.
void sanitize_lower_third_template(Json& value) {
    if (!value.is_object()) return;
    auto it = value.find("template");
    if (it != value.end()) sanitize_snapshot_paths(*it);
}

}  // namespace qv
