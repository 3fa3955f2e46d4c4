// The lower-third template library and the template file. The library is one
// JSON value under the kv_store key "lt_templates", kept verbatim: templates
// belong to the renderer in the windows, and the back end reads no member but
// `id`. A template file (".lttemplate") holds one template; reading one is
// bounded in size, checks each known member's JSON type and holds its
// background picture to the app data folder rule. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "json/json.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

inline constexpr char const* LT_TEMPLATES_KEY = "lt_templates";
inline constexpr char const* LT_TEMPLATE_FILE_EXTENSION = ".lttemplate";
// A template is a few dozen short members; a file beyond this is not one.
inline constexpr std::uint64_t MAX_LT_TEMPLATE_FILE_BYTES = 256 * 1024;

// The stored value parsed, whatever its shape; nothing stored, or text that is
// not JSON (logged), gives an empty array. A database error is answered.
Result<Json> load_lt_templates(MediaScheduleStore& store);

// Replaces the library with `templates`, each element verbatim, pretty.
Result<void> save_lt_templates(MediaScheduleStore& store, Json const& templates);

// The first object in the stored library whose text `id` equals `template_id`;
// none when loading fails, the library is not an array, or nothing matches.
std::optional<Json> find_lt_template(MediaScheduleStore& store, std::string_view template_id);

// The template a file holds, checked, with a fresh id (a file's id is never
// kept, so importing one file twice gives two templates).
Result<Json> import_lt_template_text(std::string_view text, std::filesystem::path const& data_dir);
Result<Json> read_lt_template_file(std::filesystem::path const& path, std::filesystem::path const& data_dir);

// The proposed file name: the name with every run of white space replaced by one
// underscore, lower-cased, followed by ".lttemplate".
std::string lt_template_file_name(std::string_view template_name);

// Writes the template as held (pretty, two-space indent) over the file, atomically.
Result<void> write_lt_template_file(std::filesystem::path const& path, Json const& lt_template);

}  // namespace qv
