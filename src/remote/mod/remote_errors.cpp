/*
 * Builds the remote control's failure answers and console sentences from fixed text and the
 * caller's values. Functions returning Coded pair a sentence with a code; those returning a string
 * leave the code to the caller or serve the log. Several failures share one code, so the code
 * gives the class of a failure and the message tells which one it was. Nothing here keeps state or
 * decides whether a failure happened: callers choose the function and pass the details, which go
 * into the sentence as given unless a function quotes, cuts or renumbers them.
 */
#include "remote/mod/remote_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::remote_errors {

Coded pairing_expired() { return {"pairing_expired", "Pairing code has expired"}; }
Coded pairing_used() { return {"pairing_used", "Pairing code has already been used"}; }
Coded pairing_unknown() { return {"pairing_unknown", "Unknown pairing code"}; }
// Shares the code "rate_limited" with camera_signals_rate_limited; only the sentence tells pairing
// from camera traffic.
Coded pairing_rate_limited() { return {"rate_limited", "Too many pairing attempts, try again later"}; }
Coded unknown_token() { return {"unknown_token", "Unknown device token"}; }
Coded revoked() { return {"revoked", "Device has been revoked"}; }
Coded parse_error() { return {"parse_error", "Invalid command JSON"}; }
// A plain string because parse_remote_command wraps it in an Error; the device gets the
// parse_error pair instead.
std::string unknown_method() { return "The command names no method of the protocol."; }

Coded remote_disabled() { return {"remote_disabled", "Remote Control is disabled on the operator machine"}; }
// Both numbers go into the sentence: expected 4 and current 6 give "Revision mismatch (expected 4,
// current 6)".
Coded stale_revision(std::uint64_t expected, std::uint64_t current) {
    return {"stale_revision", text::concat("Revision mismatch (expected ", std::to_string(expected),
                                           ", current ", std::to_string(current), ")")};
}
// "forbidden" is also the code of the permission refusals below and of the camera ownership
// refusals, so a client that branches on the code alone can't tell them apart.
Coded no_longer_paired() { return {"forbidden", "This device is no longer paired"}; }
Coded no_control_permissions() {
    return {"forbidden", "This device has no control permissions \u2014 the operator must grant one first"};
}
// Same code as no_longer_paired, but this sentence also names the remedy.
Coded no_longer_paired_repair() {
    return {"forbidden", "This device is no longer paired \u2014 revoke and re-pair it"};
}
Coded permission_not_granted() {
    return {"forbidden", "This device is not granted that permission \u2014 ask the operator to allow it"};
}
Coded lease_required() { return {"lease_required", "No controller lease \u2014 request control first"}; }
Coded lease_busy() { return {"lease_busy", "Another device holds control"}; }
Coded not_implemented() { return {"not_implemented", "This action is not available on this device"}; }

// Fixes the code and takes the sentence from the caller. The message is taken by value and moved,
// so a caller passing a temporary pays for no copy.
Coded command_failed(std::string message) { return {"command_failed", std::move(message)}; }
// Goes through command_failed, so a payload that does not read and a command that fails carry the
// same code.
Coded missing_book_chapter_version() { return command_failed("Missing book/chapter/version"); }
Coded missing_query_version() { return command_failed("Missing query/version"); }
Coded stage_failed(std::string message) { return {"stage_failed", std::move(message)}; }
Coded go_live_failed(std::string message) { return {"go_live_failed", std::move(message)}; }
Coded add_to_service_failed(std::string message) { return {"add_to_service_failed", std::move(message)}; }
Coded no_next_verse() { return {"no_next_verse", "No next/previous verse"}; }

// John, 3, 16 and KJV give "Verse John 3:16 not found in KJV". The result has no code; a function
// taking a message, such as stage_failed, can supply one.
std::string verse_not_found(std::string_view book, std::uint32_t chapter, std::uint32_t verse,
                            std::string_view version) {
    return text::concat("Verse ", book, " ", std::to_string(chapter), ":", std::to_string(verse),
                        " not found in ", version);
}

std::string no_service_available() { return "No service available"; }

Coded nothing_staged() { return {"nothing_staged", "No staged item to go live"}; }
// The code is "queue_stage_failed", which the function's name does not show; search for the code
// as well when changing it.
Coded no_service_entries() { return {"queue_stage_failed", "No service entries"}; }
Coded clear_failed(std::string message) { return {"clear_failed", std::move(message)}; }
Coded missing_timer_payload() { return {"missing_payload", "Missing timer payload"}; }
Coded missing_blackout_flag() { return {"missing_payload", "Missing blackout flag"}; }
Coded blackout_failed(std::string message) { return {"blackout_failed", std::move(message)}; }
Coded logo_settings_failed() { return {"settings_failed", "Failed to save logo settings"}; }

Coded missing_scene_id() { return {"missing_scene_id", "Missing scene_id"}; }
Coded scene_apply_failed(std::string message) { return {"scene_apply_failed", std::move(message)}; }
Coded missing_lower_third_payload() { return {"missing_payload", "Missing lower-third payload"}; }
Coded invalid_lower_third(std::string message) { return {"invalid_lower_third", std::move(message)}; }
// Names the refused member but not its value, so the refused content is not repeated in the
// answer.
std::string template_member_refused(std::string_view member) {
    return text::concat("The lower-third template's \"", member,
                        "\" is not a style the designer writes, or holds a path, an address or markup");
}

Coded missing_song_query() { return {"missing_payload", "Missing song search query"}; }
Coded missing_song_id() { return {"missing_payload", "Missing song id"}; }
// Takes its sentence from the header constant, so code that needs the bare text and this answer
// stay worded alike.
Coded song_not_found() { return {"song_not_found", SONG_NOT_FOUND}; }
// Uses "song_failed" where the two missing-song answers above use "missing_payload"; clients see
// that difference, so keep the codes as they are when tidying.
Coded missing_song_payload() { return {"song_failed", "Missing song payload"}; }
Coded song_failed(std::string message) { return {"song_failed", std::move(message)}; }
// Shares "studio_failed" with the two answers below it, so a missing payload, an unknown
// presentation and a bad slide index differ only in their text.
Coded missing_slide_payload() { return {"studio_failed", "Missing slide payload"}; }
Coded presentation_not_found(std::string_view reason) {
    return {"studio_failed", text::concat("Presentation not found: ", reason)};
}
// The index is printed as received, with no shift to counting from one: 3 gives "Slide index 3 out
// of range".
Coded slide_index_out_of_range(std::uint32_t index) {
    return {"studio_failed", text::concat("Slide index ", std::to_string(index), " out of range")};
}

Coded missing_camera_start_payload() { return {"missing_payload", "Missing camera start payload"}; }
Coded missing_camera_offer_payload() { return {"missing_payload", "Missing camera offer payload"}; }
Coded missing_camera_ice_payload() { return {"missing_payload", "Missing camera ICE payload"}; }
Coded invalid_camera_id(std::string message) { return {"invalid_camera_id", std::move(message)}; }
Coded camera_id_taken() { return {"forbidden", "This camera id belongs to another device"}; }
Coded camera_not_owned() { return {"forbidden", "This device does not own that camera"}; }
Coded camera_not_started() { return {"forbidden", "Start the camera before sending WebRTC signaling"}; }
Coded camera_of_another_device() { return {"forbidden", "This camera belongs to another device"}; }
// The limit comes from the caller, so the sentence follows whatever bound was actually applied: 2
// gives "already offers 2 cameras".
Coded too_many_cameras(std::size_t limit) {
    return {"too_many_cameras", text::concat("This device already offers ", std::to_string(limit),
                                             " cameras \u2014 stop one first")};
}
Coded camera_signals_rate_limited() {
    return {"rate_limited", "Too many camera messages \u2014 wait a moment and try again"};
}
std::string no_active_phone_camera(std::string_view camera_id) {
    return text::concat("No active phone camera ", camera_id);
}
// The id comes first because the stop line and the not-registered line carry it too, which lets
// one camera be followed through the log.
std::string camera_registered_line(std::string_view camera_id, std::string_view name,
                                   std::string_view owner) {
    return text::concat("Remote camera: registered ", camera_id, " (\"", name, "\") owned by ", owner);
}
std::string camera_stopped_line(std::string_view camera_id, std::string_view owner) {
    return text::concat("Remote camera: stopped ", camera_id, " owned by ", owner);
}
// `what` lands in the middle of the sentence: "cam1" and "answer" end it as "for cam1 — answer NOT
// sent".
std::string camera_not_registered_line(std::string_view camera_id, std::string_view what) {
    return text::concat("Remote camera: NO REGISTERED CAMERA for ", camera_id, " \u2014 ", what, " NOT sent");
}

std::string random_source_failed() {
    return "The system's random source failed, so no code or token could be made. Try again.";
}
// For a list that could not be read as a whole; devices_file_records_skipped covers one that was
// read with some records left out.
std::string devices_file_unreadable_set_aside(std::string_view kept_as, std::string_view reason) {
    return text::concat("The paired-device list could not be read (", reason, "); it was kept as ",
                        text::quoted(kept_as), " and no device is paired now.");
}
std::string devices_file_records_skipped(std::string_view kept_as, std::size_t skipped) {
    return text::concat(std::to_string(skipped),
                        " paired device(s) could not be read and were left out; the list "
                        "as it was is kept as ",
                        text::quoted(kept_as), ".");
}
// Here even keeping the file aside failed, so the sentence warns that saving stays off;
// devices_file_blocked is the matching answer to a save.
std::string devices_file_not_set_aside(std::string_view reason) {
    return text::concat("The paired-device list could not be read, nor kept aside (", reason,
                        "); it will not be written until it is moved away.");
}
std::string devices_save_failed(std::string_view reason) {
    return text::concat("The paired-device list could not be saved: ", reason);
}
// Spells the file name out in the text, so renaming the device list on disk means changing this
// sentence too.
std::string devices_file_blocked() {
    return "The paired-device list was not saved: the damaged list on disk could not be moved away, and "
           "saving would write over it. Move remote_devices.json out of the data folder and try again.";
}
std::string prefs_save_failed(std::string_view reason) {
    return text::concat("The remote-control preferences could not be saved: ", reason);
}
std::string auto_revoked_line(std::vector<std::string> const& names) {
    std::string line = "Auto-revoked idle remote devices: ";
    for (std::size_t index = 0; index < names.size(); ++index) {
        // The separator goes before every name but the first, so none trails. An empty list would
        // leave the bare prefix, but announce_auto_revoked returns before that.
        if (index > 0) line += ", ";
        line += names[index];
    }
    return line;
}
// Both forms name the address that was refused; the flag only changes whose wrong codes are
// blamed, that address's own or those of all addresses together.
std::string pairing_refused_line(std::string_view address, bool all_addresses) {
    return all_addresses ? text::concat("Remote pairing from ", address,
                                        " refused for a minute: too many wrong pairing codes from all "
                                        "addresses together")
                         : text::concat("Remote pairing from ", address,
                                        " refused for a minute: too many wrong pairing codes from it");
}
std::string fanout_dropped_line(std::uint64_t dropped) {
    return text::concat("Remote control: ", std::to_string(dropped),
                        " changes were not sent to phones while sending was held up; phones were sent "
                        "the whole live state instead");
}
// The index counts from zero and the sentence from one: index 0 reads "Paired device 1 left out".
std::string device_record_skipped(std::size_t index, std::string_view reason) {
    return text::concat("Paired device ", std::to_string(index + 1), " left out: ", reason);
}
// At most 40 characters of the id are quoted, which bounds the line for a damaged record yet still
// shows a slightly long id in full, such as one of 33 digits. An empty id is fine, as substr from
// 0 does not throw.
std::string invalid_device_id(std::string_view id) {
    return text::concat("the device id ", text::quoted(id.substr(0, 40)),
                        " is not 32 lower-case hexadecimal digits");
}
// Unlike invalid_device_id, this leaves the refused value out of the sentence.
std::string invalid_token_hash() { return "the token hash is not 64 lower-case hexadecimal digits"; }

}  // namespace qv::remote_errors
