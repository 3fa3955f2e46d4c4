// Media table statements used by the one-time import.
#include "store/media_rows.hpp"

#include <array>
#include <ctime>
#include <utility>

namespace qv {

std::optional<std::string_view> media_type_for_extension(std::string_view lower_extension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> TYPES = {{
        {"jpg", "Image"},
        {"jpeg", "Image"},
        {"png", "Image"},
        {"gif", "Image"},
        {"bmp", "Image"},
        {"svg", "Image"},
        {"webp", "Image"},
        {"mp4", "Video"},
        {"mov", "Video"},
        {"mkv", "Video"},
        {"avi", "Video"},
        {"webm", "Video"},
        {"mp3", "Audio"},
        {"wav", "Audio"},
        {"ogg", "Audio"},
        {"m4a", "Audio"},
        {"aac", "Audio"},
        {"flac", "Audio"},
    }};
    for (auto const& [extension, type] : TYPES) {
        if (extension == lower_extension) return type;
    }
    return std::nullopt;
}

Result<bool> media_table_has_rows(sqlite3* db) {
    auto statement = TRY(Statement::prepare(db, "SELECT EXISTS (SELECT 1 FROM media)"));
    if (!TRY(statement.step())) return false;
    return statement.column_int64(0) != 0;
}

Result<void> insert_media_row(sqlite3* db, NewMediaRow const& row) {
    auto statement = TRY(Statement::prepare(db,
                                            "INSERT INTO media (id, filename, path, media_type, fit_mode, "
                                            "description, tags, category, created_at) VALUES "
                                            "(?1,?2,?3,?4,'contain','','[]','',?5)"));
    TRY(statement.bind_text(1, row.id));
    TRY(statement.bind_text(2, row.filename));
    TRY(statement.bind_text(3, row.path));
    TRY(statement.bind_text(4, row.media_type));
    TRY(statement.bind_text(5, row.created_at));
    return statement.run();
}

std::string media_created_at() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    auto size = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, size);
}

}  // namespace qv
