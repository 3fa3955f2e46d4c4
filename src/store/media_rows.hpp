// The few statements on the media table that the store itself needs (the
// one-time import); the media library owns the table's rows and meaning.
// Each call takes a connection whose lock the caller holds.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "store/database.hpp"

namespace qv {

// One row per content: a unique index on the non-empty content hashes, so that two
// imports of the same bytes can never both insert. Older databases may hold repeats
// (imports used to race); the later rows of a repeated hash lose their hash first and
// are kept, as a row without a hash is merely never recognised as a duplicate.
inline constexpr char const* MEDIA_HASH_INDEX_SCRIPT = R"sql(
UPDATE media SET content_hash = '' WHERE content_hash <> '' AND rowid NOT IN
    (SELECT MIN(rowid) FROM media WHERE content_hash <> '' GROUP BY content_hash);
CREATE UNIQUE INDEX IF NOT EXISTS media_content_hash ON media(content_hash) WHERE content_hash <> '';
)sql";

// Whether the media table holds at least one row.
Result<bool> media_table_has_rows(sqlite3* db);

struct NewMediaRow {
    std::string id;
    std::string filename;
    std::string path;
    std::string_view media_type;
    std::string created_at;    // local time, "%Y-%m-%d %H:%M:%S"
    std::string content_hash;  // empty: not known
};

// Inserts a row; every other column keeps its default.
Result<void> insert_media_row(sqlite3* db, NewMediaRow const& row);

// The current local time in the media table's created_at form.
std::string media_created_at();

}  // namespace qv
