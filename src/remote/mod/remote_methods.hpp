// The 46 methods of the remote protocol in one table, numbered as on the wire list:
// wire name, whether it is a control method (revision, permission and lease checks;
// counted by the session's rate limit), the permission it needs and its handler.
// The dispatcher, the rate limit and the generated protocol types read this table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"

namespace qv {

enum class RemoteMethod : std::uint8_t {
    RemotePair,
    RemoteAuthenticate,
    RemoteRequestControl,
    RemoteReleaseControl,
    RemoteRenewLease,
    SnapshotGet,
    BibleVersions,
    BibleBooks,
    BibleChapters,
    BibleVerseNumbers,
    BibleChapter,
    BibleSearch,
    BibleStage,
    BibleGoLive,
    BibleStageNext,
    BibleGoLiveNext,
    BibleStagePrevious,
    BibleGoLivePrevious,
    BibleAddToService,
    SceneApply,
    DisplayGoLive,
    DisplayStageNext,
    DisplayStagePrevious,
    DisplayClearLive,
    DisplayClearAll,
    DisplayBlackout,
    DisplayLogoToggle,
    TimerStage,
    TimerGoLive,
    TimerToggle,
    ServiceList,
    StudioList,
    StudioStage,
    StudioGoLive,
    SongsSearch,
    SongLines,
    SongStage,
    SongGoLive,
    LowerThirdTemplates,
    LowerThirdShow,
    LowerThirdHide,
    CameraStart,
    CameraStop,
    CameraOffer,
    CameraAnswer,
    CameraIce,
};
inline constexpr std::size_t REMOTE_METHOD_COUNT = 46;

// The permission numbers of RemotePermissions, in its declaration order.
enum class RemotePermission : std::int8_t { None = -1, Scripture, Song, Camera, LowerThird, Presentation };

struct DispatchContext;
struct RemoteCommand;
struct RemoteAnswer;
using RemoteHandler = Result<RemoteAnswer> (*)(DispatchContext& context, RemoteCommand const& command);

struct RemoteMethodInfo {
    RemoteMethod method;
    std::string_view wire_name;
    bool control;
    RemotePermission permission;
    // Checks the revision and the lease (every control method but camera.start/stop).
    bool checks_revision_and_lease;
    RemoteHandler handler;
};

std::span<RemoteMethodInfo const> remote_method_table();
RemoteMethodInfo const& remote_method_info(RemoteMethod method);
std::optional<RemoteMethod> remote_method_from_name(std::string_view wire_name);
std::string_view remote_method_name(RemoteMethod method);
bool is_control_method(RemoteMethod method);
RemotePermission required_permission(RemoteMethod method);
// camera.offer, camera.answer and camera.ice: counted by the camera signalling allowance.
constexpr bool is_camera_signalling(RemoteMethod method) {
    return method == RemoteMethod::CameraOffer || method == RemoteMethod::CameraAnswer ||
           method == RemoteMethod::CameraIce;
}

}  // namespace qv
