// The store's sentences, in one place.
#include "store/store_errors.hpp"

namespace qv::store_errors {

// The error text stands inside brackets in mid-sentence, so it should come without a closing full
// stop. The words promise temporary storage, so use this only when the app really runs on it.
std::string data_not_recovered(std::string_view error_text) {
    return "Your saved Quorvane data could not be recovered (" + std::string(error_text) +
           "). Quorvane is using temporary storage, so changes will not be saved after closing the app.";
}

// "file(s)" lets one wording serve a count of 1 as well as 12.
std::string stale_recovery_temporaries_removed(std::size_t count) {
    return "Removed " + std::to_string(count) + " unfinished crash-recovery file(s) left by an earlier run.";
}

// The sentence ends with the reason and adds no full stop, so the reason's own punctuation closes
// it. The import lines below work the same way.
std::string settings_not_rewritten(std::string_view reason) {
    return "The stored settings could not be rewritten: " + std::string(reason);
}

std::string import_marker_not_set(std::string_view reason) {
    return "The one-time import could not be marked as done: " + std::string(reason);
}

std::string legacy_file_not_imported(std::filesystem::path const& file, std::string_view reason) {
    return "The older file " + file.string() + " was not imported: " + std::string(reason);
}

// For data that opened but refuses writes: the operator still sees the saved records, unlike in
// data_not_opened, where they may be hidden.
std::string data_read_only(std::filesystem::path const& file) {
    return "Your saved Quorvane data can be read but not changed (the file " + file.string() +
           " is read-only). Changes will not be saved; check the file's permissions.";
}

// Differs from data_not_recovered in warning that existing data may be hidden, and it does not
// mention temporary storage.
std::string data_not_opened(std::string_view error_text) {
    return "Your saved Quorvane data could not be opened (" + std::string(error_text) +
           "). Your existing data may be hidden, and changes will not be saved after closing the app.";
}

// Takes a bare file name, because the sentence itself says that it lies in the data folder; a full
// path would say the place twice.
std::string damaged_data_set_aside(std::string_view set_aside_name) {
    return "Your saved Quorvane data was damaged and has been set aside as \"" + std::string(set_aside_name) +
           "\" in the data folder. Quorvane started with empty data; restore a backup to bring your data "
           "back.";
}

// Promises another attempt at the next start, so it fits only while the import has not been marked
// as done.
std::string legacy_import_not_committed(std::string_view error_text) {
    return "The files of an older Quorvane version could not be imported (" + std::string(error_text) +
           "). Quorvane will try again at the next start.";
}

// Use this one when a copy of the unreadable settings was really written, since it tells the
// operator where to find it.
std::string settings_set_aside(std::filesystem::path const& kept_at) {
    return "Your saved settings could not be read, so the defaults are in use. The unreadable copy was kept "
           "at \"" +
           kept_at.string() + "\".";
}

// The counterpart without a kept copy: it gives the reason instead of a path and says that the
// defaults last until the next save.
std::string settings_unreadable(std::string_view reason) {
    return "Your saved settings could not be read (" + std::string(reason) +
           "), so the defaults are in use until you save the settings again.";
}

std::string service_set_aside(std::string_view id, std::filesystem::path const& kept_at) {
    return "The saved service \"" + std::string(id) +
           "\" could not be read before it was replaced. Its old copy was kept at \"" + kept_at.string() +
           "\".";
}

std::string schedule_set_aside(std::filesystem::path const& kept_at) {
    return "The current schedule could not be read before it was replaced. Its old copy was kept at \"" +
           kept_at.string() + "\".";
}

// Adds the full stop itself, so a reason that already ends with one would show two. The same holds
// for the other sentences here that append ".".
std::string schedule_not_replaced(std::string_view reason) {
    return "The current schedule cannot be read and could not be kept aside, so it was not replaced: " +
           std::string(reason) + ".";
}

std::string store_failed_to_initialize(std::string_view error_text) {
    return "Warning: Media Schedule Store failed to initialize: " + std::string(error_text) + ".";
}

std::string folder_not_created(std::filesystem::path const& folder, std::string_view reason) {
    return "The folder \"" + folder.string() + "\" cannot be created: " + std::string(reason) + ".";
}

// Fills the shared pattern: "{}" is found at position 9 and its two characters give way to the id,
// so "a1" makes "Service 'a1' not found". Only the first "{}" is filled, and a pattern without one
// would make replace throw std::out_of_range.
std::string service_not_found(std::string_view id) {
    std::string sentence(SERVICE_NOT_FOUND);
    return sentence.replace(sentence.find("{}"), 2, id);
}

std::string service_not_replaced(std::string_view id, std::string_view reason) {
    return "The saved service \"" + std::string(id) +
           "\" cannot be read and could not be kept aside, so it was not replaced: " + std::string(reason) +
           ".";
}

// Leaves the ending to the reason, whereas recovery_not_read and recovery_not_cleared put a full
// stop after it.
std::string recovery_not_saved(std::filesystem::path const& file, std::string_view reason) {
    return "The crash-recovery file \"" + file.string() + "\" could not be saved: " + std::string(reason);
}

std::string recovery_not_read(std::filesystem::path const& file, std::string_view reason) {
    return "The crash-recovery file \"" + file.string() + "\" cannot be read: " + std::string(reason) + ".";
}

// Takes no reason, because the cause is always the same one.
std::string recovery_not_utf8(std::filesystem::path const& file) {
    return "The crash-recovery file \"" + file.string() + "\" cannot be read: it is not UTF-8 text.";
}

std::string recovery_not_cleared(std::filesystem::path const& file, std::string_view reason) {
    return "The crash-recovery file \"" + file.string() + "\" cannot be deleted: " + std::string(reason) +
           ".";
}

std::string non_finite_number(std::string_view what) {
    return "The " + std::string(what) + " holds a number that is not finite, which cannot be stored.";
}

// Works as service_not_found does; here "{}" stands at position 14, so "p7" makes "Presentation
// 'p7' not found".
std::string presentation_not_found(std::string_view id) {
    std::string sentence(PRESENTATION_NOT_FOUND);
    return sentence.replace(sentence.find("{}"), 2, id);
}

// `what` follows "The ", so pass it in lower case and without an article: save_song gives "saved
// song", and the id "s1" makes: The saved song "s1" could not be read before it was replaced.
std::string document_set_aside(std::string_view what, std::string_view id,
                               std::filesystem::path const& kept_at) {
    return "The " + std::string(what) + " \"" + std::string(id) +
           "\" could not be read before it was replaced. Its old copy was kept at \"" + kept_at.string() +
           "\".";
}

// save_song answers with this when the old text could not be kept, so the words must stay true to
// the row being left untouched.
std::string document_not_replaced(std::string_view what, std::string_view id, std::string_view reason) {
    return "The " + std::string(what) + " \"" + std::string(id) +
           "\" cannot be read and could not be kept aside, so it was not replaced: " + std::string(reason) +
           ".";
}

// The reason follows as a sentence of its own; in save_song it is the message of the failed id
// generation.
std::string song_not_given_id(std::string_view reason) {
    return "The song was not saved: it could not be given a new id. " + std::string(reason);
}

std::string written_form_unreadable(std::string_view what, std::string_view reason) {
    return "The " + std::string(what) + " cannot be stored: its written form does not read back (" +
           std::string(reason) + ").";
}

// Reports a folder left in place on purpose, while presentation_folder_not_removed reports a
// removal that failed.
std::string presentation_folder_kept(std::string_view id, std::filesystem::path const& folder) {
    return "The slide pictures of the deleted presentation \"" + std::string(id) + "\" in \"" +
           folder.string() +
           "\" are kept while an output, a service, a scene or another presentation still shows them.";
}

std::string presentation_folder_not_removed(std::filesystem::path const& folder, std::string_view reason) {
    return "The folder \"" + folder.string() + "\" could not be removed: " + std::string(reason) + ".";
}

std::string secret_key_file_unusable(std::string_view reason) {
    return "The key file that protects stream keys cannot be used: " + std::string(reason);
}

// Tells of a finished renewal: the old file was kept under `kept_as` and a new key exists. Keys
// locked with the old one stay unreadable, so the operator must enter them again.
std::string secret_key_file_renewed(std::string_view reason, std::string_view kept_as) {
    return "The key file that protects stream keys could not be used (" + std::string(reason) +
           "); it was kept as \"" + std::string(kept_as) +
           "\" and a new one was made. Stream keys saved before cannot be unlocked.";
}

// Unlike secret_key_file_renewed, no new key was made here, so saving stream keys stays impossible
// until the folder can be written.
std::string secret_key_not_made(std::string_view reason) {
    return "The key file that protects stream keys cannot be used (" + std::string(reason) +
           "); stream keys cannot be saved until the data folder can be written.";
}

// The limit arrives in bytes and is shown as characters; for an ASCII key the two counts are
// equal.
std::string stream_key_too_long(std::size_t max_bytes) {
    return "A stream key may be at most " + std::to_string(max_bytes) + " characters long.";
}

}  // namespace qv::store_errors
