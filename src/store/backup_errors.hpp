// Every sentence of backups and restores, made by named functions so that callers
// never assemble the words. The console shows them behind "Backup failed: " or
// "Restore failed: ".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::backup_errors {

// Path rules.
inline constexpr std::string_view INVALID_PATH = "Invalid backup path";
// These constants are views of static text. The path checks copy them into a std::string before
// handing them to Error.
inline constexpr std::string_view PATH_NOT_ABSOLUTE = "Backup path must be absolute";
inline constexpr std::string_view PATH_TRAVERSAL = "Backup path must not contain traversal components";
// The extension is compared without regard to ASCII case. A file named just ".quorvane-backup"
// gets this sentence too, since a leading dot starts no extension.
inline constexpr std::string_view WRONG_EXTENSION =
    "Quorvane backups must use the .quorvane-backup extension";
// Also the answer for a folder or another path that is not a regular file, and when the file's
// status cannot be read.
inline constexpr std::string_view FILE_MISSING = "Backup file does not exist";
inline constexpr std::string_view INSIDE_DATA_FOLDER = "Save backups outside Quorvane's app-data directory";

// Creation and the check after writing.
std::string snapshot_failed(std::string_view database_error);
std::string reopen_failed(std::string_view reason);
std::string verification_failed(std::string_view zip_error);
std::string verification_failed_reading_manifest(std::string_view reason);
std::string verification_failed_parsing_manifest(std::string_view reader_error);
std::string verification_failed_reading_database(std::string_view reason);
inline constexpr std::string_view VERIFY_MANIFEST_MISSING = "Backup verification failed: manifest is missing";
inline constexpr std::string_view VERIFY_UNSUPPORTED_MANIFEST =
    "Backup verification failed: unsupported manifest";
inline constexpr std::string_view VERIFY_DATABASE_MISSING = "Backup verification failed: database is missing";
inline constexpr std::string_view VERIFY_DATABASE_EMPTY = "Backup verification failed: database is empty";

// Staging a restore.
inline constexpr std::string_view RESTORE_ALREADY_PENDING =
    "A validated restore is already pending. Restart Quorvane before choosing another backup.";
// Used when libzip rejects the file. A file the system cannot open is reported with the system's
// own text, without these words.
std::string invalid_archive(std::string_view zip_error);
// The name is looked up exactly, so "Manifest.json" does not count as the manifest.
inline constexpr std::string_view MANIFEST_MISSING = "Backup manifest is missing";
std::string invalid_manifest(std::string_view reader_error);
// Tested before the schema, so an archive of another product gets this sentence even when its
// schema number is higher than ours.
inline constexpr std::string_view NOT_A_QUORVANE_BACKUP = "This is not a Quorvane backup";
// Decided by the schema number alone: schema 2 is refused while BACKUP_SCHEMA is 1. The manifest's
// app_version takes no part.
inline constexpr std::string_view NEWER_BACKUP = "This backup was created by a newer Quorvane version";
// For names that start with a slash or backslash, begin with a "." piece, or hold a ".." piece
// anywhere.
std::string unsafe_entry(std::string_view stored_name);
// For names whose first piece is not "data", apart from the manifest, which is skipped before this
// test.
std::string unexpected_entry(std::string_view stored_name);
// For names under "data" whose next piece is not in BACKUP_DATA_ITEMS, and for "data/" by itself.
std::string unsupported_entry(std::string_view stored_name);
std::string too_many_entries(std::uint64_t count, std::uint64_t limit);
std::string too_large(std::uint64_t bytes, std::uint64_t limit);
std::string not_enough_space(std::uint64_t needed, std::uint64_t available);
// Tested after unpacking and without following links, so a folder or a link under the database's
// name counts as missing.
inline constexpr std::string_view STAGED_DATABASE_MISSING = "Backup database is missing";
std::string database_invalid(std::string_view database_error);
std::string database_check_failed(std::string_view database_error);
std::string database_corrupt(std::string_view first_message);

// The text libzip's CRC failure is reported with, as the archive format names it.
inline constexpr std::string_view INVALID_CHECKSUM = "Invalid checksum";

}  // namespace qv::backup_errors
