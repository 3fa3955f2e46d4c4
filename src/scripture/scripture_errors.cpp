// The sentences of the scripture library.
#include "scripture/scripture_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::scripture::errors {

using text::concat;

// Turns paths, causes, limits and status codes into English messages, each returned as a new
// string that the caller owns. Nothing here keeps state or checks its arguments: names, paths and
// causes go in as given. Some functions yield whole sentences, others a clause without a full
// stop, such as database_has_no_verses, that fits as the cause inside another message, so the
// punctuation depends on which two are joined.
std::string bible_db_not_found_at(std::string_view path) {
    return concat({"Bible database not found at ", path});
}
std::string path_not_utf8(std::string_view path) {
    return concat({"Bible DB path contains non-UTF-8 characters: ", path});
}
std::string in_memory_db_failed(std::string_view cause) {
    return concat({"Failed to create in-memory Bible DB: ", cause});
}
std::string empty_store_failed(std::string_view cause) {
    return concat({"Could not create empty Bible store: ", cause});
}
std::string column_null(int index, std::string_view name) {
    // The string made by to_string lives until the whole return expression ends, so a view of it
    // stays valid while concat runs.
    return concat({"Invalid column type Null at index: ", std::to_string(index), ", name: ", name});
}
std::string column_not_integer(int index, std::string_view name) {
    return concat({"Invalid column type at index: ", std::to_string(index), ", name: ", name,
                   " (an integer was expected)"});
}
// The value comes in as a long long so that a number too big for a 32-bit field, such as
// 3000000000, can still be printed in full.
std::string column_out_of_range(long long value, int index) {
    return concat({"Integer ", std::to_string(value), " is out of range at index ", std::to_string(index)});
}
std::string no_previous_verse() { return "No previous verse"; }

// The limit is a parameter, so the sentence shows the number the caller passes: 200 gives "at most
// 200 characters."
std::string search_query_too_long(std::size_t max_characters) {
    return "The search text is too long: search with at most " + std::to_string(max_characters) +
           " characters.";
}

std::string search_query_too_many_words(std::size_t max_words) {
    return "The search text has too many words: search with at most " + std::to_string(max_words) + " words.";
}

std::string download_in_progress() { return "Another download is already in progress."; }
std::string cannot_create_dir(std::string_view folder) { return concat({"Cannot create dir ", folder}); }
std::string http_client_failed() { return "Failed to build HTTP client"; }
std::string get_failed(std::string_view address) { return concat({"GET ", address, " failed"}); }
// A listed code gets its phrase and any other keeps the unknown-code wording, but the number is
// printed either way: 404 begins "HTTP 404 Not Found for", while 418 still shows 418.
std::string http_status(long status, std::string_view address) {
    // The phrase only views string literals, which last as long as the program, so no case has to
    // own its text.
    std::string_view phrase = "<unknown status code>";
    switch (status) {
        case 300:
            phrase = "Multiple Choices";
            break;
        case 301:
            phrase = "Moved Permanently";
            break;
        case 302:
            phrase = "Found";
            break;
        case 304:
            phrase = "Not Modified";
            break;
        case 400:
            phrase = "Bad Request";
            break;
        case 401:
            phrase = "Unauthorized";
            break;
        case 403:
            phrase = "Forbidden";
            break;
        case 404:
            phrase = "Not Found";
            break;
        case 408:
            phrase = "Request Timeout";
            break;
        case 410:
            phrase = "Gone";
            break;
        case 429:
            phrase = "Too Many Requests";
            break;
        case 500:
            phrase = "Internal Server Error";
            break;
        case 502:
            phrase = "Bad Gateway";
            break;
        case 503:
            phrase = "Service Unavailable";
            break;
        case 504:
            phrase = "Gateway Timeout";
            break;
        default:
            break;
    }
    return concat({"HTTP ", std::to_string(status), " ", phrase, " for ", address});
}
std::string stream_error() { return "Stream error"; }
std::string digest_mismatch(std::string_view expected, std::string_view actual) {
    // The bytes E2 80 94 are the em dash in UTF-8. The blank after them also ends the hex escape,
    // which would take in any hex digit written straight after it.
    return concat({"Bible data ZIP SHA-256 mismatch (expected ", expected, ", got ", actual,
                   ") \xE2\x80\x94 refusing to extract a possibly tampered archive."});
}
std::string extraction_failed() { return "Bible data ZIP extraction failed"; }
std::string download_location_unreadable(std::string_view path, std::string_view cause) {
    // The full stop is added here, so a cause that already ends in one would give two.
    return concat({"The Bible download location \"", path, "\" cannot be read: ", cause, "."});
}
std::string download_not_configured() {
    return "No Bible download location is configured: set QUORVANE_BIBLE_ARCHIVE_URL and "
           "QUORVANE_BIBLE_ARCHIVE_SHA256, or run the set-up to build the local archive.";
}
std::string archive_too_large(unsigned long long limit) {
    // Integer division gives whole units of 1048576 bytes and drops the rest: 524288000 reads as
    // 500 MB, and a limit below one unit would read as 0.
    return concat({"The Bible data archive is larger than ", std::to_string(limit / (1024 * 1024)),
                   " MB; refusing to download it."});
}
std::string zip_unreadable() { return "Failed to parse zip archive"; }
std::string zip_entry_unreadable() { return "Failed to get file from zip"; }
std::string disallowed_component(std::string_view name) {
    return concat({"Archive contains a disallowed path component: ", name});
}
std::string absolute_path(std::string_view name) {
    return concat({"Archive contains an absolute path: ", name});
}
std::string resolves_to_absolute(std::string_view name) {
    return concat({"Archive entry resolves to an absolute path: ", name});
}
std::string escapes_target(std::string_view name) {
    return concat({"Archive entry escapes the target directory: ", name});
}
std::string entry_too_large(std::string_view name, unsigned long long limit) {
    // The limit is printed in bytes, not in MB as in archive_too_large, so small limits keep their
    // exact value.
    return concat({"Archive entry would unpack to more than ", std::to_string(limit), " bytes: ", name});
}
std::string too_many_entries(unsigned long long limit) {
    return concat({"Archive holds more than ", std::to_string(limit), " entries"});
}
std::string create_dir_failed() { return "Failed to create dir"; }
std::string create_parent_failed() { return "Failed to create parent dir"; }
std::string create_output_failed() { return "Failed to create output file"; }
std::string copy_failed() { return "Failed to copy file contents"; }
std::string finalize_failed() { return "Failed to finalize extracted file"; }
std::string downloaded_db_missing() {
    return "The downloaded archive holds no Bible database (quorvane_bible.db); the Bible in use was kept.";
}

std::string downloaded_db_unusable(std::string_view cause) {
    // The cause stands in brackets in mid-sentence, so it should be a clause:
    // database_has_no_verses gives "cannot be used (it holds no verses);". The ending holds only
    // while the old database is still in place.
    return concat({"The downloaded Bible database cannot be used (", cause, "); the Bible in use was kept."});
}

std::string database_has_no_verses() { return "it holds no verses"; }

std::string integrity_check_failed(std::string_view first_problem) {
    return concat({"the integrity check failed: ", first_problem});
}

// Says that the new database is already installed, so it fits only a failure after that step;
// before it, downloaded_db_unusable is the one that says the old Bible was kept.
std::string reopen_failed(std::string_view cause) {
    return concat({"The new Bible database was installed but could not be opened: ", cause});
}

std::string bible_db_missing_notice() { return "Bible database not found. Please download it in Settings."; }

std::string damaged_bible_set_aside(std::string_view cause, std::string_view kept_at, bool resource_bible) {
    // Only the middle sentence depends on resource_bible: true names the Bible that came with the
    // program as the one in use, false says there is no text. Each choice ends in a blank to part
    // it from the last sentence.
    return concat({"The Bible database in the data folder could not be used (", cause,
                   "); it was set aside as \"", kept_at, "\". ",
                   resource_bible ? "Quorvane uses the Bible that came with the program. "
                                  : "Quorvane starts without Bible text. ",
                   "Download the Bible again in Settings."});
}

std::string damaged_bible_not_set_aside(std::string_view cause, std::string_view path,
                                        std::string_view reason) {
    // Takes two separate causes, first why the database could not be used, then why it could not
    // be moved away. As the file is still at its path, the user is told to remove it.
    return concat(
        {"The Bible database \"", path, "\" could not be used (", cause, ") and could not be set aside (",
         reason,
         "). Quorvane starts without Bible text; remove the file and download the Bible again in Settings."});
}

}  // namespace qv::scripture::errors
