// The ranking function of the full-text search: FTS5's bm25 with the same
// formula and constants, but reading each row's length from a table kept in
// memory instead of looking it up in the index's size table row by row, which is
// most of the cost of ranking a common word's tens of thousands of hits.
// Internal to the scripture library; used on the Bible store's connection only,
// under its mutex.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.hpp"

struct sqlite3;

namespace qv::scripture {

// Name of the SQL function, used as bm25 is: qv_bm25(quorvane_bible_fts).
inline constexpr char const* BM25_FUNCTION = "qv_bm25";

// Tokens per row (all columns), by rowid; empty until loaded. A row the table
// does not cover is looked up in the index as bm25 does.
struct IndexLengths {
    std::vector<std::uint32_t> tokens_by_rowid;
    bool loaded = false;
};

// Registers qv_bm25 on the connection; `lengths` stays owned by the caller and
// must outlive the connection.
Result<void> register_bm25(sqlite3* db, IndexLengths const* lengths);

// Reads every row's length from the index's size table.
Result<void> load_index_lengths(sqlite3* db, IndexLengths& lengths);

}  // namespace qv::scripture
