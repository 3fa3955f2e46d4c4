// Every sentence of the scripture library, made by named functions so that callers
// never assemble the words. Where the system already has its own sentence for a
// failure, it is used exactly as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::scripture::errors {

std::string bible_db_not_found_at(std::string_view path);
std::string path_not_utf8(std::string_view path);
std::string in_memory_db_failed(std::string_view cause);
std::string empty_store_failed(std::string_view cause);
std::string column_null(int index, std::string_view name);
std::string column_not_integer(int index, std::string_view name);
std::string column_out_of_range(long long value, int index);
std::string no_previous_verse();
std::string search_query_too_long(std::size_t max_characters);
std::string search_query_too_many_words(std::size_t max_words);

// The Bible data download.
std::string download_in_progress();
std::string cannot_create_dir(std::string_view folder);
std::string http_client_failed();
std::string get_failed(std::string_view address);
std::string http_status(long status, std::string_view address);
std::string stream_error();
std::string digest_mismatch(std::string_view expected, std::string_view actual);
std::string extraction_failed();
std::string download_location_unreadable(std::string_view path, std::string_view cause);
std::string download_not_configured();
std::string archive_too_large(unsigned long long limit);
std::string zip_unreadable();
std::string zip_entry_unreadable();
std::string disallowed_component(std::string_view name);
std::string absolute_path(std::string_view name);
std::string resolves_to_absolute(std::string_view name);
std::string escapes_target(std::string_view name);
std::string entry_too_large(std::string_view name, unsigned long long limit);
std::string too_many_entries(unsigned long long limit);
std::string create_dir_failed();
std::string create_parent_failed();
std::string create_output_failed();
std::string copy_failed();
std::string finalize_failed();
std::string reopen_failed(std::string_view cause);
std::string downloaded_db_missing();
std::string downloaded_db_unusable(std::string_view cause);
std::string database_has_no_verses();
std::string integrity_check_failed(std::string_view first_problem);

// Start-up status.
std::string bible_db_missing_notice();
// A Bible database in the data folder that failed its check at start.
std::string damaged_bible_set_aside(std::string_view cause, std::string_view kept_at, bool resource_bible);
std::string damaged_bible_not_set_aside(std::string_view cause, std::string_view path,
                                        std::string_view reason);

}  // namespace qv::scripture::errors
