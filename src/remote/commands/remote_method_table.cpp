// The method table: one row per method in wire order. The camera methods check the
// camera permission themselves where they read a payload first (offer, ice).
#include <algorithm>

#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_methods.hpp"

namespace qv {

namespace {

// clang-format off
constexpr RemoteMethodInfo METHODS[] = {
    {RemoteMethod::RemotePair, "remote.pair", false, RemotePermission::None, false, handle_not_implemented},
    {RemoteMethod::RemoteAuthenticate, "remote.authenticate", false, RemotePermission::None, false, handle_not_implemented},
    {RemoteMethod::RemoteRequestControl, "remote.request_control", true, RemotePermission::None, true, handle_request_control},
    {RemoteMethod::RemoteReleaseControl, "remote.release_control", true, RemotePermission::None, true, handle_release_control},
    {RemoteMethod::RemoteRenewLease, "remote.renew_lease", true, RemotePermission::None, true, handle_renew_lease},
    {RemoteMethod::SnapshotGet, "snapshot.get", false, RemotePermission::None, false, handle_snapshot_get},
    {RemoteMethod::BibleVersions, "bible.versions", false, RemotePermission::None, false, handle_bible_versions},
    {RemoteMethod::BibleBooks, "bible.books", false, RemotePermission::None, false, handle_bible_books},
    {RemoteMethod::BibleChapters, "bible.chapters", false, RemotePermission::None, false, handle_bible_chapters},
    {RemoteMethod::BibleVerseNumbers, "bible.verse_numbers", false, RemotePermission::None, false, handle_bible_verse_numbers},
    {RemoteMethod::BibleChapter, "bible.chapter", false, RemotePermission::None, false, handle_bible_chapter},
    {RemoteMethod::BibleSearch, "bible.search", false, RemotePermission::None, false, handle_bible_search},
    {RemoteMethod::BibleStage, "bible.stage", true, RemotePermission::Scripture, true, handle_bible_stage},
    {RemoteMethod::BibleGoLive, "bible.go_live", true, RemotePermission::Scripture, true, handle_bible_go_live},
    {RemoteMethod::BibleStageNext, "bible.stage_next", true, RemotePermission::Scripture, true, handle_bible_stage_next},
    {RemoteMethod::BibleGoLiveNext, "bible.go_live_next", true, RemotePermission::Scripture, true, handle_bible_go_live_next},
    {RemoteMethod::BibleStagePrevious, "bible.stage_previous", true, RemotePermission::Scripture, true, handle_bible_stage_previous},
    {RemoteMethod::BibleGoLivePrevious, "bible.go_live_previous", true, RemotePermission::Scripture, true, handle_bible_go_live_previous},
    {RemoteMethod::BibleAddToService, "bible.add_to_service", true, RemotePermission::Scripture, true, handle_bible_add_to_service},
    {RemoteMethod::SceneApply, "scene.apply", true, RemotePermission::Presentation, true, handle_scene_apply},
    {RemoteMethod::DisplayGoLive, "display.go_live", true, RemotePermission::Presentation, true, handle_display_go_live},
    {RemoteMethod::DisplayStageNext, "display.stage_next", true, RemotePermission::Presentation, true, handle_display_stage_next},
    {RemoteMethod::DisplayStagePrevious, "display.stage_previous", true, RemotePermission::Presentation, true, handle_display_stage_previous},
    {RemoteMethod::DisplayClearLive, "display.clear_live", true, RemotePermission::Presentation, true, handle_display_clear_live},
    {RemoteMethod::DisplayClearAll, "display.clear_all", true, RemotePermission::Presentation, true, handle_display_clear_all},
    {RemoteMethod::DisplayBlackout, "display.blackout", true, RemotePermission::Presentation, true, handle_display_blackout},
    {RemoteMethod::DisplayLogoToggle, "display.logo_toggle", true, RemotePermission::Presentation, true, handle_display_logo_toggle},
    {RemoteMethod::TimerStage, "timer.stage", true, RemotePermission::Presentation, true, handle_timer_stage},
    {RemoteMethod::TimerGoLive, "timer.go_live", true, RemotePermission::Presentation, true, handle_timer_go_live},
    {RemoteMethod::TimerToggle, "timer.toggle", true, RemotePermission::Presentation, true, handle_timer_toggle},
    {RemoteMethod::ServiceList, "service.list", false, RemotePermission::None, false, handle_service_list},
    {RemoteMethod::StudioList, "studio.list", false, RemotePermission::None, false, handle_studio_list},
    {RemoteMethod::StudioStage, "studio.stage", true, RemotePermission::Presentation, true, handle_studio_stage},
    {RemoteMethod::StudioGoLive, "studio.go_live", true, RemotePermission::Presentation, true, handle_studio_go_live},
    {RemoteMethod::SongsSearch, "songs.search", false, RemotePermission::None, false, handle_songs_search},
    {RemoteMethod::SongLines, "song.lines", false, RemotePermission::None, false, handle_song_lines},
    {RemoteMethod::SongStage, "song.stage", true, RemotePermission::Song, true, handle_song_stage},
    {RemoteMethod::SongGoLive, "song.go_live", true, RemotePermission::Song, true, handle_song_go_live},
    {RemoteMethod::LowerThirdTemplates, "lower_third.templates", false, RemotePermission::None, false, handle_lower_third_templates},
    {RemoteMethod::LowerThirdShow, "lower_third.show", true, RemotePermission::LowerThird, true, handle_lower_third_show},
    {RemoteMethod::LowerThirdHide, "lower_third.hide", true, RemotePermission::LowerThird, true, handle_lower_third_hide},
    {RemoteMethod::CameraStart, "camera.start", true, RemotePermission::Camera, false, handle_camera_start},
    {RemoteMethod::CameraStop, "camera.stop", true, RemotePermission::Camera, false, handle_camera_stop},
    {RemoteMethod::CameraOffer, "camera.offer", false, RemotePermission::None, false, handle_camera_offer},
    {RemoteMethod::CameraAnswer, "camera.answer", false, RemotePermission::None, false, handle_camera_answer},
    {RemoteMethod::CameraIce, "camera.ice", false, RemotePermission::None, false, handle_camera_ice},
};
// clang-format on
static_assert(std::size(METHODS) == REMOTE_METHOD_COUNT);

}  // namespace

// The span looks straight into the constant table, so it stays valid for the whole run and copies
// nothing. Its positions carry meaning, since remote_method_info indexes the same rows; a caller
// that wants another order has to sort a copy.
std::span<RemoteMethodInfo const> remote_method_table() { return METHODS; }

// The enum value is itself the row index, so row i must hold the method numbered i. SnapshotGet,
// for example, stands in the sixth row and must have the value 5. The static_assert pins the
// number of rows but not their order, so a new method has to go in at the same place in the enum
// and in the table. Two swapped rows would give each method the other's name, permission and
// handler.
RemoteMethodInfo const& remote_method_info(RemoteMethod method) {
    // There is no range check: the 46 rows allow indexes 0 to 45, so the argument has to be a
    // declared method and not a number cast from outside input.
    return METHODS[static_cast<std::size_t>(method)];
}

// Turns the name in a phone's message into a method by scanning the rows in order. The match is
// exact and case-sensitive, so "bible.chapter" and "bible.chapters" stay apart and "Timer.Stage"
// finds nothing. Names must stay unique, because the first match wins and a second row with the
// same name could not be reached.
std::optional<RemoteMethod> remote_method_from_name(std::string_view wire_name) {
    auto it = std::find_if(std::begin(METHODS), std::end(METHODS),
                           [&](RemoteMethodInfo const& info) { return info.wire_name == wire_name; });
    // An unknown name is an expected input, not an error, so it comes back empty and the caller
    // decides how to answer it.
    if (it == std::end(METHODS)) return std::nullopt;
    return it->method;
}

// The reverse of remote_method_from_name, as long as row order and enum order agree. The view
// points at the table's own text and may be kept.
std::string_view remote_method_name(RemoteMethod method) { return remote_method_info(method).wire_name; }

// This flag is separate from the permission: display.go_live has both the flag and a permission,
// remote.request_control has the flag but needs no permission, and snapshot.get has neither.
bool is_control_method(RemoteMethod method) { return remote_method_info(method).control; }

RemotePermission required_permission(RemoteMethod method) { return remote_method_info(method).permission; }

}  // namespace qv
