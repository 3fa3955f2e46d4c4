// The manifest's key table and the archive path rules.
#include "store/backup_manifest.hpp"

#include "base/ascii_text.hpp"
#include "base/time.hpp"
#include "store/backup_errors.hpp"

namespace qv {

// Ties the manifest's JSON keys to its fields, fills in a manifest for a backup made now, and
// decides which paths may name a backup file. The key table serves both directions, so renaming a
// key here makes manifests already written unreadable under the new name. The path functions share
// no state: validate_backup_path combines the two text helpers with a look at the disk, while
// lies_inside compares text alone.
json::TypeOps const& json_ops(json::Tag<BackupManifest>) {
    static json::TypeOps const ops = json::record<BackupManifest>(
        "BackupManifest", {
                              json::field("product", &BackupManifest::product),
                              json::field("schema", &BackupManifest::schema),
                              json::field("app_version", &BackupManifest::app_version),
                              json::field("created_at", &BackupManifest::created_at),
                              json::field("includes", &BackupManifest::includes),
                          });
    return ops;
}

BackupManifest current_backup_manifest() {
    // The includes list is fixed and does not depend on what is on disk. A restore checks entry
    // names against BACKUP_DATA_ITEMS, not against this list.
    return BackupManifest{
        .product = std::string(BACKUP_PRODUCT),
        .schema = BACKUP_SCHEMA,
        .app_version = std::string(BACKUP_APP_VERSION),
        .created_at = unix_now_secs(),
        .includes = {"database", "media", "thumbnails", "fonts", "presentation_imports", "outputs.json"},
    };
}

namespace {

// Compares whole pieces, so "/a/..\b" is caught while "/a/x..y" passes.
bool has_traversal_piece(std::string_view text) {
    std::size_t start = 0;
    // The bound is inclusive so that an empty last piece ends the loop normally: for "/a/" start
    // goes 0, 1, 3, then 4, which is past the size of 3.
    while (start <= text.size()) {
        auto end = text.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool has_backup_extension(std::string_view text) {
    auto slash = text.find_last_of('/');
    auto name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    // The last dot decides: "show.old.quorvane-backup" has the right extension,
    // "show.quorvane-backup.old" does not.
    auto dot = name.find_last_of('.');
    // A name whose only dot leads it (".quorvane-backup") has no extension.
    if (dot == std::string_view::npos || dot == 0) return false;
    return ascii_iequal(name.substr(dot + 1), BACKUP_EXTENSION);
}

}  // namespace

Result<std::string> validate_backup_path(std::string const& path, ExistingFile existing) {
    // System calls end a path at the first NUL, so the file opened would not be the one whose
    // extension was checked below.
    if (path.find('\0') != std::string::npos) return Error::invalid(std::string(backup_errors::INVALID_PATH));
    if (!std::filesystem::path(path).is_absolute()) {
        return Error::invalid(std::string(backup_errors::PATH_NOT_ABSOLUTE));
    }
    if (has_traversal_piece(path)) return Error::invalid(std::string(backup_errors::PATH_TRAVERSAL));
    if (!has_backup_extension(path)) return Error::invalid(std::string(backup_errors::WRONG_EXTENSION));
    if (existing == ExistingFile::Required) {
        // With an error code the call does not throw, and a failed look-up gives false, the same
        // result as a missing file.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            return Error::not_found(std::string(backup_errors::FILE_MISSING));
        }
    }
    return path;
}

// Compares component by component, so "/data2/x" is not inside "/data". Links are not resolved, so
// both paths must be spelled from the same root.
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& folder) {
    auto const normal_path = path.lexically_normal();
    auto const normal_folder = folder.lexically_normal();
    auto it = normal_path.begin();
    for (auto const& piece : normal_folder) {
        if (piece.empty()) continue;  // the trailing "" of "/data/"
        if (it == normal_path.end() || *it != piece) return false;
        ++it;
    }
    // A path equal to the folder itself also counts as inside.
    return true;
}

}  // namespace qv
