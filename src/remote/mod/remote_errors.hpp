// The sentences and codes of the remote control, in one place. Texts that reach a
// device travel as {code, message}; texts for the console are plain sentences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::remote_errors {

// A device's failure answer: a snake_case code and a sentence for its user.
struct Coded {
    std::string code;
    std::string message;
};

// Handshake and pairing.
Coded pairing_expired();
Coded pairing_used();
Coded pairing_unknown();
Coded pairing_rate_limited();
Coded unknown_token();
Coded revoked();
Coded parse_error();
// Inside the system only: a frame naming no method of the table (answered as parse_error).
std::string unknown_method();

// Dispatcher.
Coded remote_disabled();
Coded stale_revision(std::uint64_t expected, std::uint64_t current);
Coded no_longer_paired();
Coded no_control_permissions();
Coded no_longer_paired_repair();
Coded permission_not_granted();
Coded lease_required();
Coded lease_busy();
Coded not_implemented();

// Scripture methods: each method's fixed answer to a payload that does not read, and
// the codes under which a failure's own text goes back.
Coded command_failed(std::string message);
Coded missing_book_chapter_version();
Coded missing_query_version();
Coded stage_failed(std::string message);
Coded go_live_failed(std::string message);
Coded add_to_service_failed(std::string message);
Coded no_next_verse();
inline constexpr char const* MISSING_VERSE_REFERENCE = "Missing verse reference";
std::string verse_not_found(std::string_view book, std::uint32_t chapter, std::uint32_t verse,
                            std::string_view version);
std::string no_service_available();

// Display and timer methods.
Coded nothing_staged();
Coded no_service_entries();
Coded clear_failed(std::string message);
Coded missing_timer_payload();
Coded missing_blackout_flag();
Coded blackout_failed(std::string message);
Coded logo_settings_failed();

// Scene and lower-third methods.
Coded missing_scene_id();
Coded scene_apply_failed(std::string message);
Coded missing_lower_third_payload();
Coded invalid_lower_third(std::string message);
std::string template_member_refused(std::string_view member);

// Song, studio and service methods.
Coded missing_song_query();
Coded missing_song_id();
Coded song_not_found();
Coded missing_song_payload();
Coded song_failed(std::string message);
inline constexpr char const* SONG_NOT_FOUND = "Song not found";
inline constexpr char const* SONG_HAS_NO_SECTIONS = "Song has no sections";
inline constexpr char const* SECTION_INDEX_OUT_OF_RANGE = "Section index out of range";
Coded missing_slide_payload();
Coded presentation_not_found(std::string_view reason);
Coded slide_index_out_of_range(std::uint32_t index);

// Phone cameras: the refusals of the camera methods, the console relays' failure and
// the log lines of a camera's start and stop.
Coded missing_camera_start_payload();
Coded missing_camera_offer_payload();
Coded missing_camera_ice_payload();
Coded invalid_camera_id(std::string message);
inline constexpr char const* MISSING_CAMERA_DEVICE_ID = "Missing camera device id";
inline constexpr char const* CAMERA_DEVICE_ID_TOO_LONG = "Camera device id is too long";
inline constexpr char const* CAMERA_DEVICE_ID_INVALID = "Camera device id contains invalid characters";
Coded camera_id_taken();
Coded camera_not_owned();
Coded camera_not_started();
Coded camera_of_another_device();
Coded too_many_cameras(std::size_t limit);
Coded camera_signals_rate_limited();
std::string no_active_phone_camera(std::string_view camera_id);
std::string camera_registered_line(std::string_view camera_id, std::string_view name, std::string_view owner);
std::string camera_stopped_line(std::string_view camera_id, std::string_view owner);
// `what` is "answer", "operator ICE" or "presentation".
std::string camera_not_registered_line(std::string_view camera_id, std::string_view what);

// Console side.
std::string random_source_failed();
std::string devices_file_unreadable_set_aside(std::string_view kept_as, std::string_view reason);
std::string devices_file_records_skipped(std::string_view kept_as, std::size_t skipped);
std::string devices_file_not_set_aside(std::string_view reason);
std::string devices_save_failed(std::string_view reason);
std::string devices_file_blocked();
std::string prefs_save_failed(std::string_view reason);
std::string device_record_skipped(std::size_t index, std::string_view reason);
std::string invalid_device_id(std::string_view id);
std::string invalid_token_hash();
// "Auto-revoked idle remote devices: b, a"
std::string auto_revoked_line(std::vector<std::string> const& names);
// The log line of a refused pairing: the address, and whether the shared limit of every
// address refused it rather than the address's own.
std::string pairing_refused_line(std::string_view address, bool all_addresses);
// The log line of events to phones dropped while serving the phones was held up.
std::string fanout_dropped_line(std::uint64_t dropped);

}  // namespace qv::remote_errors
