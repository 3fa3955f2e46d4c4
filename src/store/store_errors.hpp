// Every sentence and notice of the store module, made by named functions so
// that callers never assemble the words.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::store_errors {

// Start-up notices of the application database.
std::string data_not_recovered(std::string_view error_text);
std::string data_not_opened(std::string_view error_text);
std::string damaged_data_set_aside(std::string_view set_aside_name);
std::string data_read_only(std::filesystem::path const& file);
std::string legacy_import_not_committed(std::string_view error_text);
std::string settings_set_aside(std::filesystem::path const& kept_at);
std::string settings_unreadable(std::string_view reason);
std::string service_set_aside(std::string_view id, std::filesystem::path const& kept_at);
std::string schedule_set_aside(std::filesystem::path const& kept_at);

// Log lines.
std::string store_failed_to_initialize(std::string_view error_text);
std::string stale_recovery_temporaries_removed(std::size_t count);
std::string settings_not_rewritten(std::string_view reason);
std::string import_marker_not_set(std::string_view reason);
std::string legacy_file_not_imported(std::filesystem::path const& file, std::string_view reason);
inline constexpr std::string_view STORE_INITIALIZED = "Media Schedule Store initialized.";

// Command and module sentences.
// The front end tells an unknown service from other load failures by this sentence; its
// function there is generated from this pattern ("{}" is the id).
inline constexpr std::string_view SERVICE_NOT_FOUND = "Service '{}' not found";
std::string folder_not_created(std::filesystem::path const& folder, std::string_view reason);
std::string service_not_found(std::string_view id);
std::string service_not_replaced(std::string_view id, std::string_view reason);
std::string schedule_not_replaced(std::string_view reason);
std::string song_not_given_id(std::string_view reason);
std::string recovery_not_saved(std::filesystem::path const& file, std::string_view reason);
std::string recovery_not_read(std::filesystem::path const& file, std::string_view reason);
std::string recovery_not_utf8(std::filesystem::path const& file);
std::string recovery_not_cleared(std::filesystem::path const& file, std::string_view reason);
std::string non_finite_number(std::string_view what);

// The deck and template library.
inline constexpr std::string_view PRESENTATION_NOT_FOUND = "Presentation '{}' not found";
std::string presentation_not_found(std::string_view id);
// `what` names the record: "saved song", "presentation" or "slide template".
std::string document_set_aside(std::string_view what, std::string_view id,
                               std::filesystem::path const& kept_at);
std::string document_not_replaced(std::string_view what, std::string_view id, std::string_view reason);
std::string written_form_unreadable(std::string_view what, std::string_view reason);
std::string presentation_folder_kept(std::string_view id, std::filesystem::path const& folder);
std::string presentation_folder_not_removed(std::filesystem::path const& folder, std::string_view reason);

// The per-user key file (SecretBox) that protects stream keys and the gateway token.
std::string secret_key_file_unusable(std::string_view reason);
std::string secret_key_file_renewed(std::string_view reason, std::string_view kept_as);
std::string secret_key_not_made(std::string_view reason);
std::string stream_key_too_long(std::size_t max_bytes);

}  // namespace qv::store_errors
