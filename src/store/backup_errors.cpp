// The sentences of backups and restores, in one place.
#include "store/backup_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::backup_errors {

using text::concat;

// Builds the sentences of failed backups and restores that carry a detail known at run time, by
// joining fixed words to what the caller passes in. The functions share no state and can be called
// in any order. Database, archive, manifest and entry details go at the end as given, so their
// wording reaches the reader unedited. The sentences about sizes and counts put plain decimal
// numbers in the middle and close with a full stop.
std::string snapshot_failed(std::string_view database_error) {
    return concat("Could not snapshot database: ", database_error);
}
std::string reopen_failed(std::string_view reason) { return concat("Could not reopen backup: ", reason); }
std::string verification_failed(std::string_view zip_error) {
    return concat("Backup verification failed: ", zip_error);
}
std::string verification_failed_reading_manifest(std::string_view reason) {
    return concat("Backup verification failed reading manifest: ", reason);
}
std::string verification_failed_parsing_manifest(std::string_view reader_error) {
    return concat("Backup verification failed parsing manifest: ", reader_error);
}
std::string verification_failed_reading_database(std::string_view reason) {
    return concat("Backup verification failed reading database: ", reason);
}

std::string invalid_archive(std::string_view zip_error) {
    return concat("Invalid backup archive: ", zip_error);
}
std::string invalid_manifest(std::string_view reader_error) {
    return concat("Invalid backup manifest: ", reader_error);
}
// The restore passes the name as the archive stores it, not its copy with backslashes turned into
// slashes, so "..\x" is shown as "..\x".
std::string unsafe_entry(std::string_view stored_name) {
    return concat("Unsafe backup entry: ", stored_name);
}
std::string unexpected_entry(std::string_view stored_name) {
    return concat("Unexpected backup entry: ", stored_name);
}
std::string unsupported_entry(std::string_view stored_name) {
    return concat("Backup contains an unsupported entry: ", stored_name);
}
// The restore's count is the archive's full entry count, manifest included. A count equal to the
// limit is accepted, so the smallest refused count is one above it.
std::string too_many_entries(std::uint64_t count, std::uint64_t limit) {
    return "This backup holds " + std::to_string(count) + " entries; Quorvane restores at most " +
           std::to_string(limit) + ".";
}
// The restore passes the running total at the entry that crossed the limit, without the entries
// after it, or UINT64_MAX when the 64-bit sum wrapped round.
std::string too_large(std::uint64_t bytes, std::uint64_t limit) {
    return "This backup unpacks to " + std::to_string(bytes) + " bytes; Quorvane restores at most " +
           std::to_string(limit) + " bytes.";
}
// The needed figure leaves out the reserve the restore keeps free. With the default 256 MiB
// reserve, a 100 MiB backup is refused on a disk with 300 MiB free, so the sentence can show more
// space than it says is needed.
std::string not_enough_space(std::uint64_t needed, std::uint64_t available) {
    return "Not enough free space to restore this backup: it needs " + std::to_string(needed) +
           " bytes and the data folder's disk has " + std::to_string(available) + " bytes free.";
}
std::string database_invalid(std::string_view database_error) {
    return concat("Backup database is invalid: ", database_error);
}
std::string database_check_failed(std::string_view database_error) {
    return concat("Backup database check failed: ", database_error);
}
std::string database_corrupt(std::string_view first_message) {
    return concat("Backup database is corrupt: ", first_message);
}

}  // namespace qv::backup_errors
