// The sentences of lower-third templates, presets and scenes, in one place.
#include "output/scene_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::scene_errors {

using text::quoted;

namespace {

// Ids and reasons in log lines come from stored text; a long one is cut so a
// damaged row cannot flood the log.
std::string bounded(std::string_view text) {
    constexpr std::size_t MAX_LOGGED_CHARS = 200;
    // Exactly 200 bytes pass unchanged; 201 become the first 200 with the ellipsis added on top of
    // the limit.
    if (text.size() <= MAX_LOGGED_CHARS) return std::string(text);
    return std::string(text.substr(0, MAX_LOGGED_CHARS)) + "…";
}

}  // namespace

// Given by trimmed_scene_name when nothing is left after trimming, so a name of spaces alone is
// refused like an empty one.
std::string scene_name_required() { return "Scene name is required."; }

// The id goes in whole, without bounded: this is the answer of find_stored_scene to its caller,
// not a log line.
std::string scene_not_found(std::string_view id) { return "Scene '" + std::string(id) + "' not found"; }

std::string preset_not_found(std::string_view id) { return "Preset '" + std::string(id) + "' not found"; }

// The reason ends the sentence and no full stop is added, so it shows exactly as passed.
std::string prop_path_not_accessible(std::string_view reason) {
    return "Prop path not accessible: " + std::string(reason);
}

std::string prop_path_outside_data_folder(std::string_view path) {
    return "Prop path must be inside the app data folder: " + std::string(path);
}

// The full stop is added here, so a reason that brings its own would end in two.
std::string template_image_not_accessible(std::string_view path, std::string_view reason) {
    return "The template's background image " + quoted(path) + " cannot be reached: " + std::string(reason) +
           ".";
}

std::string template_image_outside_data_folder(std::string_view path) {
    return "The template's background image " + quoted(path) +
           " is outside the app data folder; import the picture into the media library first.";
}

std::string template_file_too_large(std::string_view path, std::uint64_t limit_bytes) {
    // Whole-number division: a limit of 65536 bytes reads "64 KiB", and one that is no multiple of
    // 1024 is shown rounded down, 1536 as "1 KiB".
    return "The template file " + quoted(path) + " is larger than " + std::to_string(limit_bytes / 1024) +
           " KiB; it is not a lower-third template.";
}

std::string template_file_unreadable(std::string_view path, std::string_view reason) {
    return "The template file " + quoted(path) + " cannot be read: " + std::string(reason) + ".";
}

std::string template_text_too_large(std::uint64_t limit_bytes) {
    return "Invalid template file: the text is larger than " + std::to_string(limit_bytes / 1024) + " KiB.";
}

std::string template_file_not_json(std::string_view reason) {
    return "Invalid template file: " + std::string(reason);
}

std::string template_not_an_object() {
    return "Invalid template file: the file does not hold one JSON object.";
}

// The expected text must complete "must be": "a string" for the member "name" gives "the member
// `name` must be a string."
std::string template_member_wrong_type(std::string_view member, std::string_view expected) {
    return "Invalid template file: the member `" + std::string(member) + "` must be " +
           std::string(expected) + ".";
}

std::string template_file_unwritable(std::string_view path, std::string_view reason) {
    return "The template file " + quoted(path) + " cannot be written: " + std::string(reason) + ".";
}

// Wraps two refusals on the way to the table: the bounds check in save_scene and the read-back of
// the written text in store_scene. The reason is the message of that check.
std::string scene_not_storable(std::string_view reason) {
    return "The scene cannot be stored: " + std::string(reason);
}

std::string live_output_unavailable() {
    return "The live output is not running, so scenes and lower thirds cannot be shown or captured.";
}

// The position counts from zero and is shown from one, so index 0 reads "position 1".
std::string preset_skipped(std::size_t position, std::string_view reason) {
    return "Lower-third presets: skipped the unreadable preset at position " + std::to_string(position + 1) +
           " (kept in the store): " + bounded(reason);
}

std::string presets_unreadable(std::string_view reason) {
    return "Lower-third presets: the stored list is not a JSON array and reads as empty: " + bounded(reason);
}

std::string templates_unreadable(std::string_view reason) {
    return "Lower-third templates: the stored library is not JSON and reads as empty: " + bounded(reason);
}

std::string scene_skipped(std::string_view id, std::string_view reason) {
    // The id and the reason are cut separately, so one line carries at most 200 bytes of each
    // besides the fixed words and the ellipses.
    return "Scenes: skipped the unreadable scene '" + bounded(id) +
           "' (kept in the store): " + bounded(reason);
}

// Logged by restore_stored, because the caller of the failed application already gets the error of
// the step that failed.
std::string settings_not_restored(std::string_view reason) {
    return "Scenes: the settings from before a failed scene could not be put back: " + bounded(reason);
}

// Arises only after the program item failed to go live: when storing the props is what failed,
// restore_stored gets no props to put back.
std::string props_not_restored(std::string_view reason) {
    return "Scenes: the props from before a failed scene could not be put back: " + bounded(reason);
}

}  // namespace qv::scene_errors
