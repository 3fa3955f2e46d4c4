// PresentationSettings: how the audience output looks and behaves. Exactly one
// current record exists; it is stored pretty under the kv_store key
// "settings", handed out by get_settings and sent whole with
// "settings-changed". A plain value: threads never share one instance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "model/background_setting.hpp"

namespace qv {

// Custom colours laid over the preset named by `theme`; carried, not interpreted.
struct ThemeColors {
    std::string background;
    std::string verse_text;
    std::string reference_text;
    std::string waiting_text;

    bool operator==(ThemeColors const&) const = default;
};

struct PresentationSettings {
    std::string theme = "dark";
    std::string reference_position = "bottom";
    BackgroundSetting background;
    BackgroundSetting bible_background;
    BackgroundSetting media_background;
    BackgroundSetting song_background;
    bool show_song_section_labels = false;
    double reference_output_height = 1080.0;
    std::optional<std::string> logo_path;
    std::optional<std::string> background_logo_path;
    bool show_background_logo = false;
    std::optional<std::string> logo_text;
    std::optional<std::string> logo_text_color;
    std::optional<std::string> background_logo_text;
    std::optional<std::string> background_logo_text_color;
    std::string background_logo_fit = "contain";
    bool is_blanked = false;
    double font_size = 72.0;
    std::string slide_transition = "fade";
    float slide_transition_duration = 0.4f;
    std::string verse_font_family = "Georgia, serif";
    double reference_font_size = 36.0;
    std::string reference_color;
    std::string reference_font_family = "Arial, sans-serif";
    std::vector<std::string> disabled_bible_versions;
    std::string default_bible_version = "KJV";
    std::string version_font_family = "Arial, sans-serif";
    double version_font_size = 24.0;
    std::string version_color;
    bool auto_split_verses = true;
    bool scripture_auto_fit = true;
    std::uint64_t verse_split_threshold = 200;
    std::optional<std::string> preferred_monitor;
    bool highlight_divine_words = false;
    std::string highlight_color = "#ef4444";
    std::optional<ThemeColors> custom_theme_colors;
    bool auto_clear_background_logo = true;
    bool stage_uses_theme = false;
    bool ai_scripture_auto_live = false;
    bool ai_scripture_auto_live_references = false;
    bool ai_scripture_auto_live_quotes = false;
    bool ai_scripture_auto_live_paraphrases = false;
    bool ai_scripture_auto_live_voice_commands = false;
    bool transcript_retention_enabled = true;
    bool transcript_sync_enabled = true;
    // The "3:16" part of a reference; each member left out (or an empty colour)
    // inherits the reference line's value.
    std::optional<double> chapter_verse_font_size;
    std::optional<std::string> chapter_verse_font_family;
    std::optional<std::string> chapter_verse_color;
};

json::TypeOps const& json_ops(json::Tag<ThemeColors>);
json::TypeOps const& json_ops(json::Tag<PresentationSettings>);

// Refuses a record holding a float that is not finite (a 32-bit value that
// overflowed on reading, for one): it could be written but never read back.
Result<void> check_settings_numbers(PresentationSettings const& settings);

}  // namespace qv
