// Media table statements used by the one-time import.
#include "store/media_rows.hpp"

#include <ctime>

namespace qv {

// Prepares, binds and runs one statement per call on the caller's connection, with the first
// failure returned through TRY; media_created_at supplies text for a new row's created_at.
Result<bool> media_table_has_rows(sqlite3* db) {
    auto statement = TRY(Statement::prepare(db, "SELECT EXISTS (SELECT 1 FROM media)"));
    if (!TRY(statement.step())) return false;
    return statement.column_int64(0) != 0;
}

Result<void> insert_media_row(sqlite3* db, NewMediaRow const& row) {
    auto statement = TRY(Statement::prepare(db,
                                            "INSERT INTO media (id, filename, path, media_type, fit_mode, "
                                            "description, tags, category, created_at, content_hash) VALUES "
                                            "(?1,?2,?3,?4,'contain','','[]','',?5,?6)"));
    TRY(statement.bind_text(1, row.id));
    TRY(statement.bind_text(2, row.filename));
    TRY(statement.bind_text(3, row.path));
    TRY(statement.bind_text(4, row.media_type));
    // Numbers follow the placeholders, not the columns: created_at is the ninth column but
    // parameter 5, as four literals come before it.
    TRY(statement.bind_text(5, row.created_at));
    TRY(statement.bind_text(6, row.content_hash));
    return statement.run();
}

std::string media_created_at() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    // A four-digit year gives 19 characters, as in 2024-03-05 09:07:02, so 32 bytes also hold the
    // terminator.
    auto size = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, size);
}

}  // namespace qv
