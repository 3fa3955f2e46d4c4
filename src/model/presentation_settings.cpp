// The key table of PresentationSettings: 48 keys in writing order with their
// defaults; theme and reference_position are required when a record is read.
// The chapter and verse styling comes last, so that an array written before it
// existed still reads field for field.
#include "model/presentation_settings.hpp"

#include <cmath>

namespace qv {

// Serves the nested `custom_theme_colors` value of the settings. None of the four colours has a
// default, so a record that gives custom colours must give all four. The keys are camelCase here,
// unlike the snake_case keys of the settings around them.
json::TypeOps const& json_ops(json::Tag<ThemeColors>) {
    static json::TypeOps const ops = json::record<ThemeColors>(
        "ThemeColors", {
                           json::field("background", &ThemeColors::background),
                           json::field("verseText", &ThemeColors::verse_text),
                           json::field("referenceText", &ThemeColors::reference_text),
                           json::field("waitingText", &ThemeColors::waiting_text),
                       });
    return ops;
}

// The order of the rows is part of the stored format, because the array form is matched by
// position. An array of 45 values, written before the three chapter and verse keys, fills
// everything up to transcript_sync_enabled and leaves those three as none. A new key therefore
// belongs at the end with a default; inserting one in the middle would shift every later value
// into the wrong field.
json::TypeOps const& json_ops(json::Tag<PresentationSettings>) {
    using S = PresentationSettings;
    // A default-constructed record, from which the four background keys take their defaults, so
    // those follow the member initialisers by themselves. It has to be declared before the table,
    // whose initialiser reads it.
    static S const defaults{};
    // The other defaults are literals that repeat the member initialisers in the header, such as
    // 72.0 for font_size. The initialiser decides what a record made in code holds, the literal
    // what a stored record lacking the key gets, so both must be changed together. Literal types
    // follow the members: 0.4f for the 32-bit duration, std::uint64_t{200} for the split
    // threshold.
    static json::TypeOps const ops = json::record<S>(
        "PresentationSettings",
        {
            json::field("theme", &S::theme),
            json::field("reference_position", &S::reference_position),
            json::field("background", &S::background).or_default(defaults.background),
            json::field("bible_background", &S::bible_background).or_default(defaults.bible_background),
            json::field("media_background", &S::media_background).or_default(defaults.media_background),
            json::field("song_background", &S::song_background).or_default(defaults.song_background),
            json::field("show_song_section_labels", &S::show_song_section_labels).or_default(false),
            json::field("reference_output_height", &S::reference_output_height).or_default(1080.0),
            // Absent gives none; an array form must still reach these two.
            json::field("logo_path", &S::logo_path),
            json::field("background_logo_path", &S::background_logo_path),
            json::field("show_background_logo", &S::show_background_logo).or_default(false),
            json::field("logo_text", &S::logo_text).none_by_default(),
            json::field("logo_text_color", &S::logo_text_color).none_by_default(),
            json::field("background_logo_text", &S::background_logo_text).none_by_default(),
            json::field("background_logo_text_color", &S::background_logo_text_color).none_by_default(),
            json::field("background_logo_fit", &S::background_logo_fit).or_default(std::string("contain")),
            json::field("is_blanked", &S::is_blanked).or_default(false),
            json::field("font_size", &S::font_size).or_default(72.0),
            json::field("slide_transition", &S::slide_transition).or_default(std::string("fade")),
            json::field("slide_transition_duration", &S::slide_transition_duration).or_default(0.4f),
            json::field("verse_font_family", &S::verse_font_family).or_default(std::string("Georgia, serif")),
            json::field("reference_font_size", &S::reference_font_size).or_default(36.0),
            json::field("reference_color", &S::reference_color).or_default(std::string()),
            json::field("reference_font_family", &S::reference_font_family)
                .or_default(std::string("Arial, sans-serif")),
            json::field("disabled_bible_versions", &S::disabled_bible_versions).or_default({}),
            json::field("default_bible_version", &S::default_bible_version).or_default(std::string("KJV")),
            json::field("version_font_family", &S::version_font_family)
                .or_default(std::string("Arial, sans-serif")),
            json::field("version_font_size", &S::version_font_size).or_default(24.0),
            json::field("version_color", &S::version_color).or_default(std::string()),
            json::field("auto_split_verses", &S::auto_split_verses).or_default(true),
            json::field("scripture_auto_fit", &S::scripture_auto_fit).or_default(true),
            json::field("verse_split_threshold", &S::verse_split_threshold)
                .as_usize()
                .or_default(std::uint64_t{200}),
            json::field("preferred_monitor", &S::preferred_monitor).none_by_default(),
            json::field("highlight_divine_words", &S::highlight_divine_words).or_default(false),
            json::field("highlight_color", &S::highlight_color).or_default(std::string("#ef4444")),
            json::field("custom_theme_colors", &S::custom_theme_colors),
            json::field("auto_clear_background_logo", &S::auto_clear_background_logo).or_default(true),
            json::field("stage_uses_theme", &S::stage_uses_theme).or_default(false),
            json::field("ai_scripture_auto_live", &S::ai_scripture_auto_live).or_default(false),
            json::field("ai_scripture_auto_live_references", &S::ai_scripture_auto_live_references)
                .or_default(false),
            json::field("ai_scripture_auto_live_quotes", &S::ai_scripture_auto_live_quotes).or_default(false),
            json::field("ai_scripture_auto_live_paraphrases", &S::ai_scripture_auto_live_paraphrases)
                .or_default(false),
            json::field("ai_scripture_auto_live_voice_commands", &S::ai_scripture_auto_live_voice_commands)
                .or_default(false),
            json::field("transcript_retention_enabled", &S::transcript_retention_enabled).or_default(true),
            json::field("transcript_sync_enabled", &S::transcript_sync_enabled).or_default(true),
            json::field("chapter_verse_font_size", &S::chapter_verse_font_size).none_by_default(),
            json::field("chapter_verse_font_family", &S::chapter_verse_font_family).none_by_default(),
            json::field("chapter_verse_color", &S::chapter_verse_color).none_by_default(),
        });
    return ops;
}

// Checks only that the floating-point members are finite; it sets no range, so a zero or negative
// size passes. It changes nothing and stops at the first bad number in table order, so a record
// with several reports just one.
Result<void> check_settings_numbers(PresentationSettings const& settings) {
    // Pairs a value with its JSON key so that the error can name the setting as it is stored. The
    // 32-bit duration is widened to double, which keeps an infinity or NaN as it is.
    struct Number {
        char const* key;
        double value;
    };
    // A floating-point setting added to the record needs a row here too, or it goes unchecked. An
    // absent chapter_verse_font_size stands in as 0.0, which is finite, so having none is
    // accepted.
    Number const numbers[] = {
        {"reference_output_height", settings.reference_output_height},
        {"font_size", settings.font_size},
        {"slide_transition_duration", settings.slide_transition_duration},
        {"reference_font_size", settings.reference_font_size},
        {"version_font_size", settings.version_font_size},
        {"chapter_verse_font_size", settings.chapter_verse_font_size.value_or(0.0)},
    };
    for (auto const& number : numbers) {
        // Catches both infinities and NaN. For example, a duration of 1e39 exceeds the 32-bit
        // float range of about 3.4e38; once it has become infinity it is refused here under the
        // key slide_transition_duration.
        if (!std::isfinite(number.value)) {
            return Error::invalid(std::string("The setting `") + number.key +
                                  "` holds a number that is not finite, which cannot be stored.");
        }
    }
    return {};
}

}  // namespace qv
