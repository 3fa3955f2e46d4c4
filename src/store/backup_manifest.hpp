// The backup archive's layout shared by creation and restore: the manifest record,
// the items a backup holds, and the rules an archive path must pass.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

inline constexpr std::string_view BACKUP_PRODUCT = "Quorvane";
inline constexpr std::uint32_t BACKUP_SCHEMA = 1;
inline constexpr std::string_view BACKUP_APP_VERSION = "2.2.0";
inline constexpr std::string_view BACKUP_EXTENSION = "quorvane-backup";
inline constexpr std::string_view BACKUP_MANIFEST_ENTRY = "manifest.json";
inline constexpr std::string_view BACKUP_DATABASE_ENTRY = "data/quorvane_data.db";
inline constexpr std::string_view BACKUP_DATABASE_FILE = "quorvane_data.db";
inline constexpr std::string_view BACKUP_OUTPUTS_FILE = "outputs.json";

// The content folders of the data folder, in the order they are archived.
inline constexpr std::array<std::string_view, 4> BACKUP_FOLDERS = {"media", "thumbnails", "fonts",
                                                                   "presentation_imports"};
// The names an archive's "data/" entries may start with.
inline constexpr std::array<std::string_view, 6> BACKUP_DATA_ITEMS = {
    "quorvane_data.db", "media", "thumbnails", "fonts", "presentation_imports", "outputs.json"};

// manifest.json, the archive's first entry.
struct BackupManifest {
    std::string product;
    std::uint32_t schema = 0;
    std::string app_version;
    std::uint64_t created_at = 0;
    std::vector<std::string> includes;
};
json::TypeOps const& json_ops(json::Tag<BackupManifest>);

// The manifest written now: this product, schema 1, this version, the clock.
BackupManifest current_backup_manifest();

enum class ExistingFile { Required, NotRequired };

// The path rules, first failure wins: NUL, not absolute, a ".." piece (cut at "/"
// and "\"), the extension; then, when required, an existing regular file.
Result<std::string> validate_backup_path(std::string const& path, ExistingFile existing);

// True when `folder`'s components are a leading run of `path`'s (both made
// lexically normal first).
bool lies_inside(std::filesystem::path const& path, std::filesystem::path const& folder);

}  // namespace qv
