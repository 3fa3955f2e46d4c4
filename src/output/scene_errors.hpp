// Every sentence of lower-third templates, presets and scenes, made by named
// functions so callers never assemble the words. The quoted forms are the ones
// the console shows as they come.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::scene_errors {

std::string scene_name_required();                  // "Scene name is required."
std::string scene_not_found(std::string_view id);   // "Scene '{}' not found"
std::string preset_not_found(std::string_view id);  // "Preset '{}' not found"

// The folder rule of picture paths (props and template backgrounds).
std::string prop_path_not_accessible(std::string_view reason);  // "Prop path not accessible: {}"
std::string prop_path_outside_data_folder(std::string_view path);
std::string template_image_not_accessible(std::string_view path, std::string_view reason);
std::string template_image_outside_data_folder(std::string_view path);

// Template files.
std::string template_file_too_large(std::string_view path, std::uint64_t limit_bytes);
std::string template_file_unreadable(std::string_view path, std::string_view reason);
std::string template_text_too_large(std::uint64_t limit_bytes);
std::string template_file_not_json(std::string_view reason);
std::string template_not_an_object();
std::string template_member_wrong_type(std::string_view member, std::string_view expected);
std::string template_file_unwritable(std::string_view path, std::string_view reason);

// A scene that holds a number no reader could take back.
std::string scene_not_storable(std::string_view reason);

// The live output that scene and lower-third commands act on is not running.
std::string live_output_unavailable();

// Log lines.
std::string preset_skipped(std::size_t position, std::string_view reason);
std::string presets_unreadable(std::string_view reason);
std::string templates_unreadable(std::string_view reason);
std::string scene_skipped(std::string_view id, std::string_view reason);
std::string settings_not_restored(std::string_view reason);
std::string props_not_restored(std::string_view reason);

}  // namespace qv::scene_errors
