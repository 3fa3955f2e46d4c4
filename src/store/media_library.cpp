// The media table's rows as MediaItem records, and the statements that change them.
#include "store/media_library.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <system_error>
#include <unordered_set>

#include "base/library_files.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "json/json.hpp"
#include "store/media_errors.hpp"
#include "store/media_schedule_store.hpp"
#include "store/settings_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace fs = std::filesystem;

namespace {

// Reads media rows into MediaItem records and runs the statements that change, relink and delete
// them. Queries share this column list and go through query_items, which collects rows under the
// database lock and resolves their paths after letting it go. Simple updates go through
// run_statement, while changes that first read a row open their own transaction. Stored paths may
// be relative to the media or thumbnails folder, so comparisons with real files resolve and
// normalise them first. The same lock is taken inside most of these functions, so the code here
// releases it before calling another that needs it.
constexpr char const* SELECT_COLUMNS =
    "SELECT id, filename, path, media_type, fit_mode, description, tags, category, thumbnail_path, "
    "duration, width, height, content_hash, loop_playback, playback_rate, volume FROM media";

std::string path_text(fs::path const& path) { return utf8::lossy(path.native()); }

// "clip.mp4" against "/data/media" gives "/data/media/clip.mp4", and an absolute path comes back
// unchanged. Parts such as ".." are kept, so callers that compare paths normalise the result.
std::string resolve_against(fs::path const& folder, std::string_view stored) {
    fs::path path(stored);
    if (path.is_absolute()) return std::string(stored);
    return path_text(folder / path);
}

// A text column; NULL reads as `fallback`, bytes that are not UTF-8 are repaired.
std::string text_or(StatementRef const& row, int column, std::string_view fallback) {
    if (row.column_is_null(column)) return std::string(fallback);
    return utf8::lossy(row.column_text_or_empty(column));
}

std::optional<double> number_or_none(StatementRef const& row, int column) {
    // Looks at the stored type first, because SQLite would turn text into a number, 0 for words.
    // Text and NULL both read as no value.
    int type = row.column_type(column);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return row.column_double(column);
    return std::nullopt;
}

std::optional<std::int64_t> integer_or_none(StatementRef const& row, int column) {
    // Stricter than number_or_none: a value stored as a float, such as 1920.5, reads as none and
    // is not cut to 1920.
    if (row.column_type(column) == SQLITE_INTEGER) return row.column_int64(column);
    return std::nullopt;
}

double number_or(StatementRef const& row, int column, double fallback) {
    return number_or_none(row, column).value_or(fallback);
}

// Turns "" back into no value. The writers below store an absent description, category or
// thumbnail as empty text, so the two must stay in step.
std::optional<std::string> none_when_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

MediaType media_type_from_column(std::string_view text) {
    if (text == "Image") return MediaType::Image;
    if (text == "Audio") return MediaType::Audio;
    // Text other than the two names above, including "", reads as a video.
    return MediaType::Video;
}

// One row with stored paths; none when the row cannot stand as an item.
struct RowRead {
    // Either this is set or the two texts below say which row was left out and why.
    std::optional<MediaItem> item;
    std::string skipped_id;
    std::string reason;
};

// Reads columns by position, 0 for id up to 15 for volume, so a change to the order in
// SELECT_COLUMNS has to be made here too.
RowRead read_row(StatementRef const& row) {
    RowRead read;
    // The first four columns, id, filename, path and media_type, are required. A NULL in a later
    // column gets a default instead.
    for (int column = 0; column < 4; ++column) {
        if (row.column_is_null(column)) {
            read.skipped_id = row.column_text_or_empty(0);
            read.reason = "its " + row.column_name(column) + " is empty (NULL)";
            return read;
        }
    }
    std::string id = row.column_text_or_empty(0);
    // Other texts are repaired, but an id is not: a repaired id would no longer match its own row
    // in a WHERE clause.
    if (!utf8::is_valid(id)) {
        read.skipped_id = utf8::lossy(id);
        read.reason = "its id is not valid text";
        return read;
    }
    MediaItem item;
    item.id = std::move(id);
    item.name = text_or(row, 1, "");
    item.path = text_or(row, 2, "");
    item.media_type = media_type_from_column(text_or(row, 3, ""));
    item.fit_mode = text_or(row, 4, "contain");
    item.description = none_when_empty(text_or(row, 5, ""));
    // Tags that cannot be parsed become an empty list, so a damaged tags column does not hide the
    // item.
    item.tags = parse_media_tags(text_or(row, 6, "[]")).value_or({});
    item.category = none_when_empty(text_or(row, 7, ""));
    item.thumbnail_path = none_when_empty(text_or(row, 8, ""));
    item.duration = number_or_none(row, 9);
    item.width = integer_or_none(row, 10);
    item.height = integer_or_none(row, 11);
    item.content_hash = none_when_empty(text_or(row, 12, ""));
    // NULL reads as no looping; rate and volume below fall back to 1.0.
    item.loop_playback = integer_or_none(row, 13).value_or(0) != 0;
    item.playback_rate = number_or(row, 14, 1.0);
    item.volume = number_or(row, 15, 1.0);
    read.item = std::move(item);
    return read;
}

// Works on the paths as stored and changes them in place. Media and thumbnails have different base
// folders, and an absent thumbnail stays absent.
void resolve_paths(MediaScheduleStore const& store, MediaItem& item) {
    item.path = resolve_against(store.media_dir(), item.path);
    if (item.thumbnail_path)
        item.thumbnail_path = resolve_against(store.thumbnails_dir(), *item.thumbnail_path);
}

// Runs a query of SELECT_COLUMNS with at most one bound text and reads its rows.
Result<std::vector<MediaItem>> query_items(MediaScheduleStore& store, std::string const& sql,
                                           std::optional<std::string_view> bound) {
    // Filled under the lock and turned into items after it is released, so logging and path work
    // do not keep the database waiting.
    std::vector<RowRead> rows;
    {
        auto connection = store.db().lock();
        auto statement = TRY(Statement::prepare(connection.handle(), sql));
        if (bound) TRY(statement.bind_text(1, *bound));
        while (TRY(statement.step())) rows.push_back(read_row(statement));
    }
    std::vector<MediaItem> items;
    items.reserve(rows.size());
    for (auto& row : rows) {
        // A row that cannot be an item is logged and passed over, so one bad row does not make the
        // whole list fail.
        if (!row.item) {
            append_app_log(media_errors::row_skipped(row.skipped_id, row.reason));
            continue;
        }
        resolve_paths(store, *row.item);
        items.push_back(std::move(*row.item));
    }
    return items;
}

// `bind` fills in the parameters before the statement runs. The number of changed rows is not
// looked at, so an id without a row is not reported as not found.
Result<void> run_statement(MediaScheduleStore& store, char const* sql, auto const& bind) {
    auto connection = store.db().lock();
    auto statement = TRY(Statement::prepare(connection.handle(), sql));
    TRY(bind(statement));
    return statement.run();
}

Result<void> bind_optional_double(StatementRef& statement, int index, std::optional<double> value) {
    if (value) {
        // Calls SQLite directly, so its result code is turned into the store's error type here. No
        // value is written as NULL, which number_or_none reads back as none.
        if (sqlite3_bind_double(statement.get(), index, *value) != SQLITE_OK)
            return database_error(statement.db(), sqlite3_errcode(statement.db()));
        return {};
    }
    return statement.bind_null(index);
}

Result<void> bind_double(StatementRef& statement, int index, double value) {
    return bind_optional_double(statement, index, value);
}

Result<void> bind_optional_int(StatementRef& statement, int index, std::optional<std::int64_t> value) {
    if (value) return statement.bind_int64(index, *value);
    return statement.bind_null(index);
}

// Writes the form that parse_media_tags reads, a JSON array of strings such as ["choir","intro"].
// An empty list becomes [].
std::string tags_text(std::vector<std::string> const& tags) {
    Json array = Json::array();
    for (auto const& tag : tags) array.push_back(tag);
    return json::write_compact(array);
}

// A path as the content of a JSON string, the way the writers store it.
std::string json_string_content(std::string_view text) {
    std::string quoted;
    json::append_string(quoted, text);
    // Drops the surrounding quotes and keeps the escapes: the name a"b.png is written as
    // "a\"b.png" and comes back as a\"b.png.
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

// One element that is not a string refuses the whole list. Callers here that prefer an empty list
// to an error use value_or.
Result<std::vector<std::string>> parse_media_tags(std::string_view text) {
    auto value = TRY(json::parse(text));
    if (!value.is_array()) return Error::invalid("The tags are not a list.");
    std::vector<std::string> tags;
    tags.reserve(value.size());
    for (auto const& element : value) {
        if (!element.is_string()) return Error::invalid("A tag is not text.");
        tags.push_back(element.get<std::string>());
    }
    return tags;
}

std::string resolve_media_path(MediaScheduleStore const& store, std::string_view stored) {
    return resolve_against(store.media_dir(), stored);
}

Result<std::vector<MediaItem>> list_media_rows(MediaScheduleStore& store) {
    // The sort ignores case for the ASCII letters only, which is what SQLite's NOCASE covers. The
    // text is built once and kept.
    static std::string const sql = std::string(SELECT_COLUMNS) + " ORDER BY filename COLLATE NOCASE";
    return query_items(store, sql, std::nullopt);
}

Result<MediaItem> get_media_by_id(MediaScheduleStore& store, std::string_view id) {
    static std::string const sql = std::string(SELECT_COLUMNS) + " WHERE id = ?1";
    auto items = TRY(query_items(store, sql, id));
    // Also the answer when the row exists but read_row had to leave it out.
    if (items.empty()) return Error::not_found(media_errors::media_not_found(id));
    return std::move(items.front());
}

Result<void> set_media_fit(MediaScheduleStore& store, std::string_view id, std::string_view fit_mode) {
    return run_statement(store, "UPDATE media SET fit_mode = ?1 WHERE id = ?2",
                         [&](StatementRef& s) -> Result<void> {
                             TRY(s.bind_text(1, fit_mode));
                             return s.bind_text(2, id);
                         });
}

Result<void> set_media_playback(MediaScheduleStore& store, std::string_view id, bool loop_playback,
                                double playback_rate, double volume) {
    return run_statement(store,
                         "UPDATE media SET loop_playback = ?1, playback_rate = ?2, volume = ?3 WHERE id = ?4",
                         [&](StatementRef& s) -> Result<void> {
                             // Stored as 1 or 0, since SQLite has no boolean type; read_row treats
                             // a value other than 0 as true.
                             TRY(s.bind_int64(1, loop_playback ? 1 : 0));
                             TRY(bind_double(s, 2, playback_rate));
                             TRY(bind_double(s, 3, volume));
                             return s.bind_text(4, id);
                         });
}

// Replaces all three fields together, so a caller that wants to change one has to pass the present
// values of the others.
Result<void> update_media_metadata(MediaScheduleStore& store, std::string_view id,
                                   MediaMetadata const& metadata) {
    return run_statement(store, "UPDATE media SET description = ?1, tags = ?2, category = ?3 WHERE id = ?4",
                         [&](StatementRef& s) -> Result<void> {
                             // No description is stored as "", which read_row turns back into
                             // none. The category below works the same way.
                             TRY(s.bind_text(1, metadata.description.value_or("")));
                             TRY(s.bind_text(2, tags_text(metadata.tags)));
                             TRY(s.bind_text(3, metadata.category.value_or("")));
                             return s.bind_text(4, id);
                         });
}

// Adds first and removes second, so a tag in both lists ends up absent. From [a, b], adding [b, c]
// and removing [a] gives [b, c]. Tags compare exactly, so "Choir" and "choir" are two tags.
std::vector<std::string> apply_tag_changes(std::vector<std::string> tags, MediaBulkUpdate const& update) {
    for (auto const& tag : update.tags_to_add) {
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
    }
    std::erase_if(tags, [&](std::string const& tag) {
        return std::find(update.tags_to_remove.begin(), update.tags_to_remove.end(), tag) !=
               update.tags_to_remove.end();
    });
    return tags;
}

Result<void> bulk_update_media(MediaScheduleStore& store, std::vector<std::string> const& ids,
                               MediaBulkUpdate const& update) {
    for (auto const& id : ids) {
        // Locked and committed per id, so other commands get a turn during a long list. If one id
        // fails, the changes to earlier ids stay.
        auto connection = store.db().lock();
        sqlite3* db = connection.handle();
        // The read and the write of one row stand together, so a change made by
        // another command in between is never overwritten.
        auto transaction = TRY(Transaction::begin(db));
        auto read = TRY(Statement::prepare(db, "SELECT tags FROM media WHERE id = ?1"));
        TRY(read.bind_text(1, id));
        // An id without a row is skipped and the rest go on; nothing was written in its
        // transaction.
        if (!TRY(read.step())) continue;
        // Stored tags that cannot be read count as none, so the write below replaces them with the
        // added tags.
        auto tags = apply_tag_changes(parse_media_tags(read.column_text_or_empty(0)).value_or({}), update);
        // The category is named in the statement only when the update carries one, so otherwise
        // the column stays as it is. It has number 3 so that tags and id keep theirs in both
        // forms.
        auto write = TRY(
            Statement::prepare(db, update.category ? "UPDATE media SET tags = ?1, category = ?3 WHERE id = ?2"
                                                   : "UPDATE media SET tags = ?1 WHERE id = ?2"));
        TRY(write.bind_text(1, tags_text(tags)));
        TRY(write.bind_text(2, id));
        if (update.category) TRY(write.bind_text(3, *update.category));
        TRY(write.run());
        TRY(transaction.commit());
    }
    return {};
}

// Writes all four columns: a value the probe did not find clears what was there, with "" for the
// thumbnail and NULL for the numbers.
Result<void> store_media_probe(MediaScheduleStore& store, std::string_view id,
                               MediaProbeResult const& result) {
    return run_statement(
        store, "UPDATE media SET thumbnail_path = ?1, duration = ?2, width = ?3, height = ?4 WHERE id = ?5",
        [&](StatementRef& s) -> Result<void> {
            TRY(s.bind_text(1, result.thumbnail_path.value_or("")));
            TRY(bind_optional_double(s, 2, result.duration));
            TRY(bind_optional_int(s, 3, result.width));
            TRY(bind_optional_int(s, 4, result.height));
            return s.bind_text(5, id);
        });
}

// The path exactly as stored, relative or absolute. No value means there is no such row, which is
// different from a row whose path is empty.
Result<std::optional<std::string>> media_stored_path(MediaScheduleStore& store, std::string_view id) {
    auto connection = store.db().lock();
    auto statement = TRY(Statement::prepare(connection.handle(), "SELECT path FROM media WHERE id = ?1"));
    TRY(statement.bind_text(1, id));
    if (!TRY(statement.step())) return std::optional<std::string>();
    return std::optional<std::string>(statement.column_text_or_empty(0));
}

std::optional<fs::path> resolve_media_file_path(MediaScheduleStore const& store, std::string_view stored) {
    fs::path path(stored);
    bool first = true;
    for (auto const& part : path) {
        // Checked part by part before normalising, which would fold "a/../b" into "b" and hide the
        // "..". A leading "." is refused as well.
        if (part == ".." || (first && part == ".")) return std::nullopt;
        first = false;
    }
    fs::path candidate = path.is_absolute() ? path : store.media_dir() / path;
    candidate = candidate.lexically_normal();
    // Both sides are normalised because the test works on the text of the paths. The media folder
    // itself is refused, so the answer names something within it.
    fs::path const folder = store.media_dir().lexically_normal();
    if (!is_inside_folder(candidate, folder) || candidate == folder) return std::nullopt;
    // Links resolved: a link inside media/ that leads out of it must not take its
    // target with it. A file that is gone has nothing to delete.
    std::error_code error;
    auto real_folder = fs::canonical(folder, error);
    if (error) return std::nullopt;
    // Resolves the parent and not the file, since canonical would follow a link in the last part
    // and lose the link's own name.
    auto real_parent = fs::canonical(candidate.parent_path(), error);
    if (error) return std::nullopt;
    if (!is_inside_folder(real_parent, real_folder)) return std::nullopt;
    // symlink_status describes the link itself, where status would describe what it points to.
    auto status = fs::symlink_status(candidate, error);
    if (error) return std::nullopt;
    if (fs::is_symlink(status)) {
        // A link whose target is missing cannot be resolved, so it gives no path either.
        auto real = fs::canonical(candidate, error);
        if (error || !is_inside_folder(real, real_folder)) return std::nullopt;
    }
    // The link itself is what goes, never its target.
    return real_parent / candidate.filename();
}

// Deletes the rows in one transaction, so a failure part way removes none, and answers their
// stored paths. It leaves the files alone; the caller has to resolve the paths to act on them.
Result<std::vector<std::string>> delete_media_rows(MediaScheduleStore& store,
                                                   std::vector<std::string> const& ids) {
    auto connection = store.db().lock();
    sqlite3* db = connection.handle();
    auto transaction = TRY(Transaction::begin(db));
    std::vector<std::string> paths;
    for (auto const& id : ids) {
        auto read = TRY(Statement::prepare(db, "SELECT path FROM media WHERE id = ?1"));
        TRY(read.bind_text(1, id));
        // Unknown ids are skipped, and so is the second mention of an id, whose row is already
        // gone within this transaction. The answer can therefore be shorter than `ids` and does
        // not line up with it.
        if (!TRY(read.step())) continue;
        paths.push_back(read.column_text_or_empty(0));
        auto remove = TRY(Statement::prepare(db, "DELETE FROM media WHERE id = ?1"));
        TRY(remove.bind_text(1, id));
        TRY(remove.run());
    }
    // The paths are handed out after the commit, so a caller does not learn of a file whose row
    // could still come back.
    TRY(transaction.commit());
    return paths;
}

Result<bool> media_file_in_use(MediaScheduleStore& store, fs::path const& file) {
    std::vector<std::string> stored;
    {
        auto connection = store.db().lock();
        stored = TRY(first_column_texts(connection.handle(), "SELECT path FROM media"));
    }
    // Compares normalised text without touching the disk, so "/m/./a.png" matches "/m/a.png" but
    // two links to one file do not match. `file` should be absolute, as resolved rows are.
    auto const wanted = file.lexically_normal();
    for (auto const& path : stored) {
        if (fs::path(resolve_media_path(store, path)).lexically_normal() == wanted) return true;
    }
    return false;
}

Result<std::vector<bool>> check_media_existence(MediaScheduleStore& store,
                                                std::vector<std::string> const& paths) {
    // Read once under the lock; the file checks below can be slow and run without it.
    std::vector<std::string> stored;
    {
        auto connection = store.db().lock();
        stored = TRY(first_column_texts(connection.handle(), "SELECT path FROM media"));
    }
    // Holds the resolved, normalised path of each row, so a look-up does not walk the rows again
    // for each path asked about.
    std::unordered_set<std::string> row_files;
    row_files.reserve(stored.size());
    for (auto const& path : stored)
        row_files.insert(fs::path(resolve_media_path(store, path)).lexically_normal());
    std::vector<fs::path> folders;
    for (auto folder : LIBRARY_FOLDERS) folders.push_back((store.data_dir() / folder).lexically_normal());
    std::vector<bool> found;
    found.reserve(paths.size());
    for (auto const& path : paths) {
        auto const candidate = fs::path(resolve_media_path(store, path)).lexically_normal();
        // A path counts if a row names it, wherever it lies, or if it is inside one of the
        // library's folders. Row files may be absolute paths outside those folders, so both tests
        // are needed.
        bool const allowed = row_files.contains(candidate.native()) ||
                             std::any_of(folders.begin(), folders.end(), [&](fs::path const& folder) {
                                 return is_inside_folder(candidate, folder);
                             });
        std::error_code error;
        // One answer per path, in the order given. A path that is not allowed gives false without
        // a look at the disk, and so does a look that fails.
        found.push_back(allowed && fs::exists(candidate, error) && !error);
    }
    return found;
}

Result<void> relink_media_row(MediaScheduleStore& store, std::string_view id, MediaRelink const& relink) {
    auto connection = store.db().lock();
    sqlite3* db = connection.handle();
    auto transaction = TRY(Transaction::begin(db));
    // Content that another row already holds stays that row's: this row keeps no
    // hash, so the unique index holds and the relink still goes through.
    auto holder =
        TRY(Statement::prepare(db, "SELECT 1 FROM media WHERE content_hash = ?1 AND id <> ?2 LIMIT 1"));
    TRY(holder.bind_text(1, relink.content_hash));
    // Leaves this row out of the search, so relinking it to the content it already has does not
    // count as held elsewhere.
    TRY(holder.bind_text(2, id));
    bool const held_elsewhere = TRY(holder.step());
    auto statement = TRY(Statement::prepare(
        db, "UPDATE media SET filename = ?1, path = ?2, media_type = ?3, content_hash = ?4 WHERE id = ?5"));
    TRY(statement.bind_text(1, relink.filename));
    TRY(statement.bind_text(2, relink.path));
    TRY(statement.bind_text(3, media_type_name(relink.media_type)));
    TRY(statement.bind_text(4, held_elsewhere ? std::string_view() : std::string_view(relink.content_hash)));
    TRY(statement.bind_text(5, id));
    TRY(statement.run());
    // SQLite counts rows the UPDATE matched, even if their values stayed the same, so 0 means that
    // no row has this id. Returning here skips the commit.
    if (sqlite3_changes(db) == 0) return Error::not_found(media_errors::media_not_found(id));
    return transaction.commit();
}

Result<std::vector<std::string>> media_references(MediaScheduleStore& store, std::string_view id) {
    // Gives the resolved path and ends with not found for an unknown id. The stored form is
    // fetched separately below, because documents may hold that one.
    auto item = TRY(get_media_by_id(store, id));
    std::string stored;
    if (auto path = TRY(media_stored_path(store, id))) stored = *path;
    // The forms a document may hold the file under: the absolute path anywhere in
    // its text, and the path relative to media/ as a whole JSON string.
    std::vector<std::string> needles = {json_string_content(item.path)};
    auto const media_dir = store.media_dir().lexically_normal();
    auto const absolute = fs::path(item.path).lexically_normal();
    std::vector<std::string> relative_forms;
    // Kept as written and not normalised, so that a document holding the very same text is found.
    if (!fs::path(stored).is_absolute() && !stored.empty()) relative_forms.push_back(stored);
    if (is_inside_folder(absolute, media_dir) && absolute != media_dir) {
        // Gives "loops/a.mp4" for "/data/media/loops/a.mp4" with the folder "/data/media". This
        // covers rows stored with an absolute path, and relative ones whose stored text is not in
        // its simplest form.
        auto relative = path_text(absolute.lexically_relative(media_dir));
        if (std::find(relative_forms.begin(), relative_forms.end(), relative) == relative_forms.end())
            relative_forms.push_back(relative);
    }
    for (auto const& relative : relative_forms)
        needles.push_back("\"" + json_string_content(relative) + "\"");

    // A plain text search, so it finds the file under whatever key a document uses. The quotes
    // around a relative form keep "a.png" from matching inside "extra.png", while the absolute
    // path may sit within a longer string.
    auto refers = [&](std::string_view text) {
        return std::any_of(needles.begin(), needles.end(), [&](std::string const& needle) {
            return text.find(needle) != std::string_view::npos;
        });
    };
    std::vector<std::string> found;
    constexpr std::array<DocumentTable, 5> TABLES = {DocumentTable::Services, DocumentTable::Presentations,
                                                     DocumentTable::Scenes, DocumentTable::Songs,
                                                     DocumentTable::SlideTemplates};
    for (auto table : TABLES) {
        auto documents = load_documents(store.db(), table);
        if (!documents) continue;
        for (auto const& document : *documents) {
            if (!refers(document.data)) continue;
            // The table's name stands in when the document has no usable name.
            std::string label(table_name(table));
            // Parsed for the label alone. The match was made on the text, so a document that does
            // not parse is still listed.
            auto value = json::parse(document.data);
            if (value && value->is_object()) {
                auto name = value->find("name");
                // "title" is tried only when "name" is absent; a "name" that is not text leaves
                // the table's name as the label.
                if (name == value->end()) name = value->find("title");
                if (name != value->end() && name->is_string()) label = name->get<std::string>();
            }
            found.push_back(std::string(table_name(table)) + " \u00b7 " + label);
        }
    }
    // Passes three tests in turn: the read worked, a value is stored, and its text mentions the
    // file. However many settings use the file, they give one entry.
    if (auto settings = kv_get(store.db(), SETTINGS_KEY); settings && *settings && refers(**settings)) {
        found.push_back(std::string(SETTINGS_KEY) + " \u00b7 backgrounds and logos");
    }
    return found;
}

}  // namespace qv
