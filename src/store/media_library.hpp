// The media library's rows: listing and looking up items, the settings the
// console changes, probe results, relinking, deletion and the reference scan.
// Every function takes the store's connection lock for its own statements only
// (a read-modify-write inside one transaction) and never while touching files.
// Any thread may call them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/media_item.hpp"

namespace qv {

class MediaScheduleStore;

// Every row as a MediaItem, ordered by name (ASCII letters folded). Paths come back
// resolved: a relative `path` against media/, a relative thumbnail against
// thumbnails/. A NULL in a column with a default reads as that default; a row that
// cannot be read at all (no id, name, path or type) is left out with a log line.
Result<std::vector<MediaItem>> list_media_rows(MediaScheduleStore& store);

// The item with exactly this id (case-sensitive), or "Media '{id}' not found".
Result<MediaItem> get_media_by_id(MediaScheduleStore& store, std::string_view id);

// The tags text of a row: one JSON array of strings and nothing else around it.
Result<std::vector<std::string>> parse_media_tags(std::string_view text);

// The stored path joined to media/ when relative, as text.
std::string resolve_media_path(MediaScheduleStore const& store, std::string_view stored);

Result<void> set_media_fit(MediaScheduleStore& store, std::string_view id, std::string_view fit_mode);
Result<void> set_media_playback(MediaScheduleStore& store, std::string_view id, bool loop_playback,
                                double playback_rate, double volume);

struct MediaMetadata {
    std::optional<std::string> description;  // none: stored as ''
    std::vector<std::string> tags;
    std::optional<std::string> category;  // none: stored as ''
};
Result<void> update_media_metadata(MediaScheduleStore& store, std::string_view id,
                                   MediaMetadata const& metadata);

struct MediaBulkUpdate {
    std::vector<std::string> tags_to_add;
    std::vector<std::string> tags_to_remove;
    std::optional<std::string> category;  // none: kept
};
// The tags of one row after a bulk update: additions first (each once, exact
// comparison), then every occurrence of a removed tag.
std::vector<std::string> apply_tag_changes(std::vector<std::string> tags, MediaBulkUpdate const& update);
// Each id in order, each row read and written in one transaction; unknown ids are
// skipped. The first failed write ends the update with its error.
Result<void> bulk_update_media(MediaScheduleStore& store, std::vector<std::string> const& ids,
                               MediaBulkUpdate const& update);

// What probing found for an item.
struct MediaProbeResult {
    std::optional<std::string> thumbnail_path;
    std::optional<double> duration;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
};
Result<void> store_media_probe(MediaScheduleStore& store, std::string_view id,
                               MediaProbeResult const& result);

// The stored `path` of a row, or none when no row has the id.
Result<std::optional<std::string>> media_stored_path(MediaScheduleStore& store, std::string_view id);

// A stored path as a file that deletion may remove: only a file that truly lies in
// media/ (no "..", no leading ".", symbolic links resolved); none otherwise.
std::optional<std::filesystem::path> resolve_media_file_path(MediaScheduleStore const& store,
                                                             std::string_view stored);

// Deletes the rows of these ids in one transaction (all or none) and answers the
// stored paths of the rows that were there, so their files can go afterwards.
Result<std::vector<std::string>> delete_media_rows(MediaScheduleStore& store,
                                                   std::vector<std::string> const& ids);

// Whether any row's stored path, resolved, names this file.
Result<bool> media_file_in_use(MediaScheduleStore& store, std::filesystem::path const& file);

// Whether each path names an existing file or folder (links followed), in order. A
// relative path is taken against media/. Only paths inside the library folders of the
// data folder, or named by a library row, are looked at; any other answers false.
Result<std::vector<bool>> check_media_existence(MediaScheduleStore& store,
                                                std::vector<std::string> const& paths);

// Points a row at a new file in one statement; the row must exist.
struct MediaRelink {
    std::string filename;
    std::string path;  // relative to media/
    MediaType media_type = MediaType::Image;
    std::string content_hash;
};
Result<void> relink_media_row(MediaScheduleStore& store, std::string_view id, MediaRelink const& relink);

// Where an item is used: "{table} · {label}" for every song, service, presentation,
// scene and slide template whose stored text holds the item's path (absolute or
// relative to media/), then "settings · {field}" for the backgrounds and logo.
Result<std::vector<std::string>> media_references(MediaScheduleStore& store, std::string_view id);

}  // namespace qv
