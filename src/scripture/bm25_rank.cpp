// qv_bm25: bm25 over lengths held in memory.
#include "scripture/bm25_rank.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/sqlite.hpp"

namespace qv::scripture {

namespace {

// The constants of FTS5's bm25.
constexpr double K1 = 1.2;
// Weighs how strongly row length counts. At the average length the factor 1 - B + B * length /
// average is 1, and at twice the average it is 0.25 + 1.5 = 1.75, which lowers the score of longer
// rows.
constexpr double B = 0.75;
// Lengths are kept for rowids up to this; beyond it the index answers.
constexpr std::int64_t MAX_KEPT_ROWID = 50'000'000;

// Computed once per statement, as bm25 does: the average row length and each
// phrase's inverse document frequency over the whole index.
struct QueryData {
    double average_length = 0.0;
    std::vector<double> idf;
    // Scratch space for the current row, kept here so that scoring a row allocates nothing. Unlike
    // the two fields above, it changes with each row.
    std::vector<double> frequency;
};

// Callback for xQueryPhrase, run once for each row that holds the phrase. Returning SQLITE_OK
// keeps the walk going, so the counter ends as the number of matching rows.
int count_rows(Fts5ExtensionApi const*, Fts5Context*, void* user) {
    ++*static_cast<sqlite3_int64*>(user);
    return SQLITE_OK;
}

void free_query_data(void* data) { delete static_cast<QueryData*>(data); }

// Returns the data cached on the statement, or builds it on the first row scored. A null result
// means failure, with the reason left in rc.
QueryData* query_data(Fts5ExtensionApi const* api, Fts5Context* fts, int& rc) {
    auto* data = static_cast<QueryData*>(api->xGetAuxdata(fts, 0));
    if (data) return data;
    auto fresh = std::make_unique<QueryData>();
    sqlite3_int64 rows = 0;
    sqlite3_int64 tokens = 0;
    rc = api->xRowCount(fts, &rows);
    // Column -1 asks for the token total over all columns, matching the whole-row lengths used in
    // bm25.
    if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &tokens);
    if (rc != SQLITE_OK) return nullptr;
    fresh->average_length = static_cast<double>(tokens) / static_cast<double>(rows);
    int phrases = api->xPhraseCount(fts);
    fresh->idf.resize(static_cast<std::size_t>(phrases));
    fresh->frequency.resize(static_cast<std::size_t>(phrases));
    for (int phrase = 0; phrase < phrases; ++phrase) {
        sqlite3_int64 hits = 0;
        rc = api->xQueryPhrase(fts, phrase, &hits, count_rows);
        if (rc != SQLITE_OK) return nullptr;
        // Rare phrases weigh more: with 100 rows and 10 hits this is ln(90.5 / 10.5), about 2.15.
        double idf = std::log((rows - hits + 0.5) / (hits + 0.5));
        // A phrase found in half the rows or more gives zero or a negative logarithm. The tiny
        // positive weight keeps a match from lowering a row's score.
        if (idf <= 0.0) idf = 1e-6;
        fresh->idf[static_cast<std::size_t>(phrase)] = idf;
    }
    rc = api->xSetAuxdata(fts, fresh.get(), free_query_data);
    if (rc != SQLITE_OK) return nullptr;  // xSetAuxdata freed it
    return fresh.release();
}

void bm25(Fts5ExtensionApi const* api, Fts5Context* fts, sqlite3_context* context, int, sqlite3_value**) {
    int rc = SQLITE_OK;
    QueryData* data = query_data(api, fts, rc);
    if (!data) {
        sqlite3_result_error_code(context, rc == SQLITE_OK ? SQLITE_ERROR : rc);
        return;
    }
    // The cached vector still holds the previous row's counts, so it must be cleared before
    // counting.
    std::fill(data->frequency.begin(), data->frequency.end(), 0.0);
    int instances = 0;
    rc = api->xInstCount(fts, &instances);
    for (int index = 0; rc == SQLITE_OK && index < instances; ++index) {
        int phrase = 0;
        int column = 0;
        int offset = 0;
        rc = api->xInst(fts, index, &phrase, &column, &offset);
        if (rc == SQLITE_OK) data->frequency[static_cast<std::size_t>(phrase)] += 1.0;
    }
    if (rc != SQLITE_OK) {
        sqlite3_result_error_code(context, rc);
        return;
    }
    auto const* lengths = static_cast<IndexLengths const*>(api->xUserData(fts));
    sqlite3_int64 const rowid = api->xRowid(fts);
    int tokens = 0;
    if (lengths && lengths->loaded && rowid >= 0 &&
        static_cast<std::uint64_t>(rowid) < lengths->tokens_by_rowid.size()) {
        tokens = static_cast<int>(lengths->tokens_by_rowid[static_cast<std::size_t>(rowid)]);
    }
    // A row always has tokens (its title and translation code); 0 means unknown.
    if (tokens == 0) {
        // Covers rows missing from the kept lengths, including when none were loaded, by asking
        // the index for the row's size.
        rc = api->xColumnSize(fts, -1, &tokens);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(context, rc);
            return;
        }
    }
    double const length = static_cast<double>(tokens);
    double score = 0.0;
    for (std::size_t phrase = 0; phrase < data->idf.size(); ++phrase) {
        double const frequency = data->frequency[phrase];
        // Repeats add less and less. In a row of average length, one occurrence gives 2.2 / 2.2 =
        // 1 times the idf, and two give 4.4 / 3.2 = 1.375 times.
        score += data->idf[phrase] * (frequency * (K1 + 1.0)) /
                 (frequency + K1 * (1 - B + B * length / data->average_length));
    }
    // Negated so that the best match has the lowest value and ascending order puts it first.
    sqlite3_result_double(context, -1.0 * score);
}

// SQLite's variable-length integer, as the size table stores each column's length.
bool read_varint(unsigned char const*& at, unsigned char const* end, std::uint64_t& value) {
    value = 0;
    for (int index = 0; index < 9; ++index) {
        if (at >= end) return false;
        unsigned char byte = *at++;
        // The ninth byte carries eight full bits and no continuation flag, completing 64 bits
        // after eight groups of seven.
        if (index == 8) {
            value = (value << 8) | byte;
            return true;
        }
        // The high bit says another byte follows. The bytes 0x81 0x05 give 1, then 1 * 128 + 5 =
        // 133.
        value = (value << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) return true;
    }
    return true;
}

}  // namespace

// Registers the function on this connection alone. FTS5 keeps the raw lengths pointer and gets no
// destructor for it, so the object must outlive its use by the connection.
Result<void> register_bm25(sqlite3* db, IndexLengths const* lengths) {
    fts5_api* api = nullptr;
    {
        auto statement = TRY(Statement::prepare(db, "SELECT fts5(?1)"));
        // FTS5 hands out its API by writing through this bound pointer when the statement is
        // stepped. The type string must match exactly, or api stays null.
        sqlite3_bind_pointer(statement.get(), 1, &api, "fts5_api_ptr", nullptr);
        TRY(statement.step());
    }
    if (!api) return Error::database("FTS5 is not available");
    if (api->xCreateFunction(api, BM25_FUNCTION, const_cast<IndexLengths*>(lengths), bm25, nullptr) !=
        SQLITE_OK) {
        return Error::database(sqlite3_errmsg(db));
    }
    return {};
}

Result<void> load_index_lengths(sqlite3* db, IndexLengths& lengths) {
    auto statement = TRY(Statement::prepare(db, "SELECT id, sz FROM quorvane_bible_fts_docsize"));
    std::vector<std::uint32_t> tokens;
    while (TRY(statement.step())) {
        long long rowid = statement.column_int64(0);
        // Bounds the vector's memory, since it is indexed by rowid. Skipped rows are still scored
        // through xColumnSize.
        if (rowid < 0 || rowid > MAX_KEPT_ROWID) continue;
        auto const* blob = static_cast<unsigned char const*>(sqlite3_column_blob(statement.get(), 1));
        auto const* end = blob + sqlite3_column_bytes(statement.get(), 1);
        std::uint64_t total = 0;
        std::uint64_t column = 0;
        while (blob && blob < end && read_varint(blob, end, column)) total += column;
        // Gaps between rowids are filled with 0, which bm25 takes as an unknown length.
        if (static_cast<std::size_t>(rowid) >= tokens.size())
            tokens.resize(static_cast<std::size_t>(rowid) + 1, 0);
        tokens[static_cast<std::size_t>(rowid)] = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
    }
    // Replaced only after every row was read, so a failed read leaves the earlier lengths in
    // place.
    lengths.tokens_by_rowid = std::move(tokens);
    lengths.loaded = true;
    return {};
}

}  // namespace qv::scripture
