// The one-time import: five loose files into kv_store, three folders of JSON
// documents into their tables, the media folder into media rows, and the
// marker, all in one transaction on the locked connection. Runs on the set-up
// thread before the store is shared.
#include "store/legacy_import.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <system_error>

#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "json/json.hpp"
#include "json/record.hpp"
#include "model/media_item.hpp"
#include "model/schedule.hpp"
#include "model/song.hpp"
#include "store/file_text.hpp"
#include "store/media_rows.hpp"
#include "store/store_errors.hpp"
#include "store/store_helpers.hpp"
#include "store/text_case.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

struct LooseFile {
    char const* file;
    char const* key;
};

constexpr LooseFile LOOSE_FILES[] = {
    {"settings.json", "settings"},         {"schedule.json", "schedule"},     {"props.json", "props"},
    {"lt_templates.json", "lt_templates"}, {"lt_presets.json", "lt_presets"},
};

// Side files of the older media store, never media themselves.
constexpr char const* MEDIA_SIDE_FILE_MARKS[] = {".mediaid", ".mediafit", ".description", ".tags",
                                                 ".category"};

bool metadata_readable(fs::path const& path) {
    std::error_code error;
    auto status = fs::status(path, error);
    return !error && fs::exists(status);
}

std::optional<std::string> read_utf8_file(fs::path const& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    return std::move(bytes).value();
}

// Entries of a folder in the order the system lists them; unreadable entries
// and an unlistable folder give nothing.
std::vector<fs::directory_entry> list_folder(fs::path const& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) return entries;
    for (fs::directory_iterator end; iterator != end; iterator.increment(error)) {
        if (error) break;
        entries.push_back(*iterator);
    }
    return entries;
}

// A statement that fails badly (a full disk, a trigger that rolls back) can end
// the transaction; anything written after that would commit on its own, so
// the import stops there.
bool in_transaction(sqlite3* db) { return sqlite3_get_autocommit(db) == 0; }

// A file that does not import is passed over, as one that does not read is; the
// reason is kept for the log, written once the connection is free again.
using SkippedFiles = std::vector<std::string>;

void note_skipped(Result<void> const& stored, fs::path const& file, SkippedFiles& skipped) {
    if (!stored) skipped.push_back(store_errors::legacy_file_not_imported(file, stored.error().message));
}

bool import_loose_files(sqlite3* db, fs::path const& data_dir, SkippedFiles& skipped) {
    for (auto const& loose : LOOSE_FILES) {
        auto path = data_dir / loose.file;
        if (!metadata_readable(path)) continue;
        auto text = read_utf8_file(path);
        if (!text) continue;
        note_skipped(locked::kv_set(db, loose.key, *text), path, skipped);
        if (!in_transaction(db)) return false;
    }
    return true;
}

std::optional<std::string> document_id(DocumentTable table, std::string const& text) {
    switch (table) {
        case DocumentTable::Songs: {
            auto song = json::from_text<Song>(text);
            if (!song) return std::nullopt;
            return song->id;
        }
        case DocumentTable::Presentations: {
            auto value = json::parse(text);
            if (!value || !value->is_object()) return std::nullopt;
            auto id = value->find("id");
            if (id == value->end() || !id->is_string() || id->get_ref<std::string const&>().empty()) {
                return std::nullopt;
            }
            return id->get<std::string>();
        }
        case DocumentTable::Services: {
            auto schedule = json::from_text<Schedule>(text);
            if (!schedule) return std::nullopt;
            return schedule->id;
        }
        default:
            return std::nullopt;
    }
}

bool import_document_folder(sqlite3* db, fs::path const& folder, DocumentTable table, SkippedFiles& skipped) {
    if (!metadata_readable(folder)) return true;
    for (auto const& entry : list_folder(folder)) {
        if (entry.path().extension() != ".json") continue;
        auto text = read_utf8_file(entry.path());
        if (!text) continue;
        auto id = document_id(table, *text);
        if (!id) continue;
        note_skipped(locked::upsert_document(db, table, *id, *text), entry.path(), skipped);
        if (!in_transaction(db)) return false;
    }
    return true;
}

Result<bool> import_media_folder(sqlite3* db, fs::path const& media_dir, SkippedFiles& skipped) {
    if (!metadata_readable(media_dir)) return true;
    if (TRY(media_table_has_rows(db))) return true;
    auto created_at = media_created_at();
    for (auto const& entry : list_folder(media_dir)) {
        std::error_code error;
        if (!entry.is_regular_file(error) || error) continue;
        auto name = utf8::lossy(entry.path().filename().native());
        if (name.empty() || name.front() == '.') continue;
        bool side_file = false;
        for (auto const* mark : MEDIA_SIDE_FILE_MARKS) {
            if (name.find(mark) != std::string::npos) side_file = true;
        }
        if (side_file) continue;
        auto extension = entry.path().extension().native();
        if (!extension.empty()) extension.erase(0, 1);
        auto type = media_type_of(lower_unicode(utf8::lossy(extension)));
        if (!type) continue;
        note_skipped(insert_media_row(db, {new_uuid_v4(), name, utf8::lossy(entry.path().native()),
                                           media_type_name(*type), created_at}),
                     entry.path(), skipped);
        if (!in_transaction(db)) return false;
    }
    return true;
}

}  // namespace

namespace {

Result<ImportReport> import_locked(MediaScheduleStore& store, SkippedFiles& skipped) {
    auto connection = store.db().lock();
    sqlite3* db = connection.handle();
    auto marker = TRY(locked::kv_get(db, MIGRATED_KEY));
    if (marker && *marker == "1") return ImportReport{ImportOutcome::AlreadyDone, {}};

    auto transaction = TRY(Transaction::begin(db));
    bool open =
        import_loose_files(db, store.data_dir(), skipped) &&
        import_document_folder(db, store.data_dir() / "songs", DocumentTable::Songs, skipped) &&
        import_document_folder(db, store.data_dir() / "studio", DocumentTable::Presentations, skipped) &&
        import_document_folder(db, store.data_dir() / "services", DocumentTable::Services, skipped);
    if (open) open = TRY(import_media_folder(db, store.media_dir(), skipped));
    if (open) {
        // Without the marker the next start imports the same files again, which
        // stores the same rows; the reason goes to the log.
        if (auto marked = locked::kv_set(db, MIGRATED_KEY, "1"); !marked) {
            skipped.push_back(store_errors::import_marker_not_set(marked.error().message));
        }
        open = in_transaction(db);
    }
    if (!open) {
        auto reason = std::string(sqlite3_errmsg(db));
        return ImportReport{ImportOutcome::NotCommitted, reason};
    }
    if (auto committed = transaction.commit(); !committed) {
        return ImportReport{ImportOutcome::NotCommitted, committed.error().message};
    }
    return ImportReport{ImportOutcome::Imported, {}};
}

}  // namespace

Result<ImportReport> import_legacy_files(MediaScheduleStore& store) {
    SkippedFiles skipped;
    auto report = import_locked(store, skipped);
    for (auto const& line : skipped) append_app_log(line);
    return report;
}

Result<void> mark_legacy_import_done(MediaScheduleStore& store) {
    return kv_set(store.db(), MIGRATED_KEY, "1");
}

}  // namespace qv
