// Song: a song of the library or of the hymn file, with its lyric sections, the
// sung order and its display preferences. The core interprets none of these fields;
// it reads, stores and returns them. All seventeen keys are always written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "model/background_setting.hpp"

namespace qv {

struct LyricSection {
    std::optional<std::string> id;  // arrangement steps refer to it
    std::string label;              // not unique within a song
    std::vector<std::string> lines;

    bool operator==(LyricSection const&) const = default;
};

struct SongArrangementStep {
    std::string section_id;

    bool operator==(SongArrangementStep const&) const = default;
};

struct Song {
    std::string id;
    std::string title;
    std::optional<std::string> author;
    std::optional<std::string> copyright;
    std::optional<std::string> ccli;
    std::optional<std::string> key;
    std::vector<LyricSection> sections;
    std::vector<std::string> arrangement;  // the sung order by labels (older form)
    std::optional<std::vector<SongArrangementStep>> arrangement_steps;
    std::optional<std::uint32_t> schema_version;
    std::optional<std::string> style;  // "LowerThird" or "FullSlide"
    std::optional<std::string> font;
    std::optional<double> font_size;
    std::optional<std::string> font_weight;
    std::optional<std::string> color;
    std::optional<BackgroundSetting> background;
    std::optional<std::string> lt_template_id;

    bool operator==(Song const&) const = default;
};

// What the library list and its search need of a song, without its lyrics: the
// list of 10,000 songs stays small enough to arrive at once, and a part that needs
// the lyrics asks for the one song it shows.
struct SongListing {
    std::string id;
    std::string title;
    std::optional<std::string> author;
    std::optional<std::string> copyright;
    std::optional<std::string> ccli;
    std::optional<std::string> key;
    std::optional<std::string> style;
    std::optional<std::string> lt_template_id;

    bool operator==(SongListing const&) const = default;
};

SongListing song_listing(Song const& song);

json::TypeOps const& json_ops(json::Tag<LyricSection>);
json::TypeOps const& json_ops(json::Tag<SongListing>);
json::TypeOps const& json_ops(json::Tag<SongArrangementStep>);
json::TypeOps const& json_ops(json::Tag<Song>);

// One stored document read as a song (nothing but white space after it, no key
// twice), or none when it does not read; the reason is dropped, as a listing
// leaves such a row out without a word.
std::optional<Song> parse_song_json(std::string_view text);

}  // namespace qv
