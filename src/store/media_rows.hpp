// The few statements on the media table that the store itself needs (the
// one-time import); the media library owns the table's rows and meaning.
// Each call takes a connection whose lock the caller holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "store/database.hpp"

namespace qv {

// "Image", "Video" or "Audio" for a lower-case extension; none otherwise.
std::optional<std::string_view> media_type_for_extension(std::string_view lower_extension);

// Whether the media table holds at least one row.
Result<bool> media_table_has_rows(sqlite3* db);

struct NewMediaRow {
    std::string id;
    std::string filename;
    std::string path;
    std::string_view media_type;
    std::string created_at;  // local time, "%Y-%m-%d %H:%M:%S"
};

// Inserts a row; every other column keeps its default.
Result<void> insert_media_row(sqlite3* db, NewMediaRow const& row);

// The current local time in the media table's created_at form.
std::string media_created_at();

}  // namespace qv
