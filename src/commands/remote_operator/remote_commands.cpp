// Handlers of the remote family: read the typed arguments, change the hub and its
// device store, save what changed, tell the devices and the windows where it concerns
// them, and answer the hub's status.
#include "commands/remote_operator/remote_commands.hpp"

#include "app/app_snapshot_sources.hpp"
#include "app/app_state.hpp"
#include "base/executors.hpp"
#include "commands/remote_operator/remote_command_errors.hpp"
#include "events/app_log.hpp"
#include "media_engine/phone_camera/phone_camera_answerer.hpp"
#include "remote/commands/phone_camera_relay.hpp"
#include "remote/mod/remote_auto_revoke.hpp"
#include "remote/mod/remote_event.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_sanitize.hpp"
#include "remote/mod/remote_status.hpp"
#include "remote/server/remote_lifecycle.hpp"

namespace qv {
namespace {

namespace errors = remote_command_errors;
namespace logs = remote_command_logs;

// Counted in code points, not bytes. The sentence for a name that is too long repeats this number.
inline constexpr std::size_t DEVICE_NAME_MAX_CHARACTERS = 48;

struct DeviceIdArgs {
    std::string device_id;
};
// Stands in the struct's own namespace, where argument-dependent lookup through the tag can find
// it; the other argument types below follow the same pattern. The record's name and keys are what
// callers see, and they differ from the C++ names.
json::TypeOps const& json_ops(json::Tag<DeviceIdArgs>) {
    static json::TypeOps const ops =
        json::record<DeviceIdArgs>("RemoteDeviceArgs", {json::field("deviceId", &DeviceIdArgs::device_id)});
    return ops;
}

// A role replaces the device's permissions as well; see remote_set_role.
struct SetRoleArgs {
    std::string device_id;
    RemoteRole role = RemoteRole::Viewer;
};
json::TypeOps const& json_ops(json::Tag<SetRoleArgs>) {
    static json::TypeOps const ops = json::record<SetRoleArgs>(
        "RemoteSetRoleArgs",
        {json::field("deviceId", &SetRoleArgs::device_id), json::field("role", &SetRoleArgs::role)});
    return ops;
}

// The full set, not a change to it: the handler overwrites what the device had.
struct SetPermissionsArgs {
    std::string device_id;
    RemotePermissions permissions;
};
json::TypeOps const& json_ops(json::Tag<SetPermissionsArgs>) {
    static json::TypeOps const ops = json::record<SetPermissionsArgs>(
        "RemoteSetPermissionsArgs", {json::field("deviceId", &SetPermissionsArgs::device_id),
                                     json::field("permissions", &SetPermissionsArgs::permissions)});
    return ops;
}

struct SetAutoRevokeArgs {
    std::optional<std::uint32_t> hours;  // absent and null both mean off, as 0 does
};
json::TypeOps const& json_ops(json::Tag<SetAutoRevokeArgs>) {
    static json::TypeOps const ops = json::record<SetAutoRevokeArgs>(
        "RemoteSetAutoRevokeArgs", {json::field("hours", &SetAutoRevokeArgs::hours).none_by_default()});
    return ops;
}

struct RenameDeviceArgs {
    std::string device_id;
    std::string name;
};
json::TypeOps const& json_ops(json::Tag<RenameDeviceArgs>) {
    static json::TypeOps const ops = json::record<RenameDeviceArgs>(
        "RemoteRenameDeviceArgs", {json::field("deviceId", &RenameDeviceArgs::device_id),
                                   json::field("name", &RenameDeviceArgs::name)});
    return ops;
}

struct PhoneCameraAnswerArgs {
    std::string device_id;
    std::string sdp;
    std::string target;
};
json::TypeOps const& json_ops(json::Tag<PhoneCameraAnswerArgs>) {
    static json::TypeOps const ops = json::record<PhoneCameraAnswerArgs>(
        "PhoneCameraAnswerArgs", {json::field("deviceId", &PhoneCameraAnswerArgs::device_id),
                                  json::field("sdp", &PhoneCameraAnswerArgs::sdp),
                                  json::field("target", &PhoneCameraAnswerArgs::target)});
    return ops;
}

// One ICE candidate as WebRTC describes it: its text, and the media section it belongs to, given
// by id and by index.
struct PhoneCameraIceArgs {
    std::string device_id;
    std::string candidate;
    std::string sdp_mid;
    std::uint32_t sdp_m_line_index = 0;
    std::string target;
};
json::TypeOps const& json_ops(json::Tag<PhoneCameraIceArgs>) {
    static json::TypeOps const ops = json::record<PhoneCameraIceArgs>(
        "PhoneCameraIceArgs", {json::field("deviceId", &PhoneCameraIceArgs::device_id),
                               json::field("candidate", &PhoneCameraIceArgs::candidate),
                               json::field("sdpMid", &PhoneCameraIceArgs::sdp_mid),
                               json::field("sdpMLineIndex", &PhoneCameraIceArgs::sdp_m_line_index),
                               json::field("target", &PhoneCameraIceArgs::target)});
    return ops;
}

struct PhoneCameraPresentationArgs {
    std::string device_id;
    // Kept as plain JSON and passed on, so its content is not checked in this handler.
    Json presentation;
};
json::TypeOps const& json_ops(json::Tag<PhoneCameraPresentationArgs>) {
    static json::TypeOps const ops = json::record<PhoneCameraPresentationArgs>(
        "PhoneCameraPresentationArgs",
        {json::field("deviceId", &PhoneCameraPresentationArgs::device_id),
         json::field("presentation", &PhoneCameraPresentationArgs::presentation)});
    return ops;
}

// Answers a borrowed pointer, with state.remote staying the owner. A state without a hub gives an
// internal error naming the command, before a handler has changed anything.
Result<RemoteHub*> hub_of(AppState& state, CommandCall const& call) {
    if (!state.remote) return Error::internal(command_errors::state_not_registered(call.name()));
    return state.remote.get();
}

// Not a pure read: while the server is enabled, each call also runs a pass that revokes idle
// devices. The pass comes before the record is built, so the answer no longer counts the devices
// it removed.
Result<Reply> remote_status(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    std::optional<std::string> code;
    if (hub->enabled()) {
        // Announced as the task announces them: the console's 4-s polling would
        // otherwise remove idle devices before the task could tell anyone.
        revoke_and_announce_idle_devices(*hub);
        code = TRY(hub->current_pairing_code());
    }
    return Reply::of(remote_status_record(*hub, std::move(code)));
}

// Every command but regenerate answers the displayed code while the server is on.
Result<Reply> status_reply(RemoteHub& hub) {
    std::optional<std::string> code;
    // While the server is off the code stays empty and the hub is not asked for one.
    if (hub.enabled()) code = TRY(hub.current_pairing_code());
    return Reply::of(remote_status_record(hub, std::move(code)));
}

// Takes the control lease from this device and tells the others, but only if it is the holder;
// another device's lease is left alone.
void release_lease_of(RemoteHub& hub, std::string_view device_id) {
    // With no holder the optional is empty, which compares unequal to any id, so this returns as
    // well.
    if (hub.lease_holder_id() != device_id) return;
    hub.release_lease(device_id);
    // After the release, so that what is published already shows the lease as free.
    hub.publish_controller_changed();
}

// After a change of role or permissions: no session keeps a view built for the old ones (the
// device reconnects with its token and gets a fresh snapshot), and a device left
// with no permission holds no lease.
// A device that loses the camera permission loses its cameras at once (which also
// ends its sessions).
void after_rights_changed(RemoteHub& hub, std::string_view device_id, bool changed, bool lost_camera,
                          RemotePermissions const& now) {
    // Stopping the cameras ends the sessions too, so the disconnect below is needed just when the
    // rights changed without losing the camera.
    if (lost_camera) {
        stop_phone_cameras_of_device(hub, device_id);
    } else if (changed) {
        hub.send_device_disconnect(device_id);
    }
    // Checked whatever happened above: a device whose rights were already empty is relieved of a
    // lease too.
    if (!now.any()) release_lease_of(hub, device_id);
}

// Ends the lease and the connection first, then the pairing. An id that is not paired is no error
// here, unlike in the role and permission commands: the store step is skipped and the status is
// answered.
Result<Reply> remote_revoke_device(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<DeviceIdArgs>());
    auto* hub = TRY(hub_of(state, call));
    release_lease_of(*hub, args.device_id);
    (void)hub->unregister_connection(args.device_id);
    // Looked up before the revoke, which removes the entry; the event below needs the name.
    // Without an entry the id stands in for it.
    auto const known = hub->store().find_device(args.device_id);
    auto const name = known ? known->name : args.device_id;
    // Saving, stopping cameras and announcing happen just when a pairing was really removed, so a
    // repeated call does not announce the device twice.
    if (hub->store().revoke(args.device_id)) {
        (void)hub->save_devices();
        // Its cameras go with its pairing, whatever its sessions are doing.
        stop_phone_cameras_of_device(*hub, args.device_id);
        emit_remote_device_event(RemoteDeviceEventKind::Revoked, name);
    }
    append_app_log(logs::device_revoked(args.device_id));
    return status_reply(*hub);
}

// The hub does the revoking and answers how many devices it concerned; the cameras are stopped
// afterwards in one call. With nothing paired the log line reports 0.
Result<Reply> remote_revoke_all(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    auto const count = hub->revoke_all_devices();
    stop_every_phone_camera(*hub);
    append_app_log(logs::all_devices_revoked(count));
    return status_reply(*hub);
}

// Frees the lease instead of taking it for the console. The devices hear of it twice: the
// controller change from release_lease_of, then a notice with a message for the operator. With no
// holder, nothing is sent or logged.
Result<Reply> remote_claim_control(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    if (auto holder = hub->lease_holder_id()) {
        release_lease_of(*hub, *holder);
        // The empty last argument names no device, in contrast to the calls that go to a single
        // id.
        hub->publish_remote_change(RemoteEventKind::OperatorNotice,
                                   Json{{"message", operator_notice_reclaimed()}}, std::nullopt);
        append_app_log(logs::control_reclaimed());
    }
    return status_reply(*hub);
}

// Sets the role and the permissions that come with it, so permissions set one by one earlier are
// lost. The device is changed and saved first, and its sessions are dealt with after that, so a
// phone that reconnects at once meets the new rights.
Result<Reply> remote_set_role(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SetRoleArgs>());
    auto* hub = TRY(hub_of(state, call));
    // A viewer gets the default, empty set; the other roles get the full one.
    auto const permissions = args.role == RemoteRole::Viewer ? RemotePermissions{} : RemotePermissions::all();
    bool changed = false;
    bool lost_camera = false;
    // The callback compares before it overwrites, because the old values are gone afterwards. From
    // operator to admin, `changed` is true and `lost_camera` false: sessions end, the lease stays.
    // From admin to viewer both are true: cameras stop and the lease goes.
    bool const found = hub->store().update_device(args.device_id, [&](StoredDevice& device) {
        // Any new role ends the sessions, so no phone keeps a view built for the old one;
        // operator and admin grant the same rights, so between them the lease stays.
        changed = device.role != args.role || device.permissions != permissions;
        // True just on the step from allowed to not allowed; a device that had no camera
        // permission has no cameras to stop.
        lost_camera = device.permissions.camera && !permissions.camera;
        device.role = args.role;
        device.permissions = permissions;
    });
    // Returns before saving, so an unknown id touches neither the file nor a session.
    if (!found) return Error::not_found(errors::no_paired_device(args.device_id));
    (void)hub->save_devices();
    after_rights_changed(*hub, args.device_id, changed, lost_camera, permissions);
    append_app_log(logs::role_updated(args.device_id, args.role));
    return status_reply(*hub);
}

// Works like remote_set_role but leaves the role as it is, so a device can be an operator with
// fewer permissions than the role grants. Setting that role again restores the full set.
Result<Reply> remote_set_permissions(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SetPermissionsArgs>());
    auto* hub = TRY(hub_of(state, call));
    bool changed = false;
    bool lost_camera = false;
    bool const found = hub->store().update_device(args.device_id, [&](StoredDevice& device) {
        // Sending the same permissions again gives false, so the device's sessions are not cut for
        // nothing.
        changed = device.permissions != args.permissions;
        lost_camera = device.permissions.camera && !args.permissions.camera;
        device.permissions = args.permissions;
    });
    if (!found) return Error::not_found(errors::no_paired_device(args.device_id));
    (void)hub->save_devices();
    // Gets the new set as its last argument: if that is empty, a lease held by the device is
    // released.
    after_rights_changed(*hub, args.device_id, changed, lost_camera, args.permissions);
    append_app_log(logs::permissions_updated(args.device_id));
    return status_reply(*hub);
}

// Passes the hours on as given: none and 0 both reach the hub, which stores the setting for later
// passes.
Result<Reply> remote_set_auto_revoke(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SetAutoRevokeArgs>());
    auto* hub = TRY(hub_of(state, call));
    // The new setting applies from the next pass; none runs here.
    auto saved = hub->set_auto_revoke_hours(args.hours);
    append_app_log(logs::auto_revoke_set(args.hours));
    // A failed save is answered as an error here, whereas the commands that change a device drop
    // the result of saving.
    if (!saved) return saved.error();
    return status_reply(*hub);
}

// Changes just the name, which gives a device no new rights, so its sessions, cameras and lease
// are left alone.
Result<Reply> remote_rename_device(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<RenameDeviceArgs>());
    auto* hub = TRY(hub_of(state, call));
    // Copied out of the arguments as a string of its own. Trimming comes before both checks, so "
    // " is refused as empty and spaces around a name do not count towards its length.
    auto const name = std::string(trim_white_space(args.name));
    if (name.empty()) return Error::invalid(errors::device_name_empty());
    // Code points, so accented letters are not penalised: 48 times "é" is 96 bytes in UTF-8 and
    // still passes, while 49 letters "a" do not.
    if (code_point_count(name) > DEVICE_NAME_MAX_CHARACTERS)
        return Error::invalid(errors::device_name_too_long());
    bool const found =
        hub->store().update_device(args.device_id, [&](StoredDevice& device) { device.name = name; });
    // Whether the device exists is known just after the update, so a bad name is reported ahead of
    // an unknown id.
    if (!found) return Error::not_found(errors::no_paired_device(args.device_id));
    (void)hub->save_devices();
    append_app_log(logs::device_renamed(name));
    return status_reply(*hub);
}

// Answers the code it has just received instead of going through status_reply. That also shows the
// new code while the server is off, when status_reply would leave it out.
Result<Reply> remote_regenerate_pairing(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    auto code = TRY(hub->regenerate_pairing_code());
    append_app_log(remote_command_logs::pairing_regenerated());
    return Reply::of(remote_status_record(*hub, std::move(code)));
}

// First of the commands that relay from the console to a phone. They answer null, not the remote
// status, since they change nothing in it, and an error from sending becomes the command's error.
Result<Reply> phone_camera_answer(AppState& state, CommandCall const& call) {
    // Not const, unlike the arguments of most handlers here, so that the long SDP text can be
    // moved on.
    auto args = TRY(call.args<PhoneCameraAnswerArgs>());
    auto* hub = TRY(hub_of(state, call));
    TRY(send_camera_answer(*hub, args.device_id, std::move(args.sdp), std::move(args.target)));
    return Reply::null();
}

Result<Reply> phone_camera_ice(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<PhoneCameraIceArgs>());
    auto* hub = TRY(hub_of(state, call));
    // The device id is passed unmoved while the candidate's texts are moved into the new object;
    // the arguments are not used afterwards.
    TRY(send_camera_ice(*hub, args.device_id,
                        PhoneCameraCandidate{std::move(args.candidate), std::move(args.sdp_mid),
                                             args.sdp_m_line_index, std::move(args.target)}));
    return Reply::null();
}

Result<Reply> phone_camera_presentation(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<PhoneCameraPresentationArgs>());
    auto* hub = TRY(hub_of(state, call));
    TRY(send_camera_presentation(*hub, args.device_id, std::move(args.presentation)));
    return Reply::null();
}

// Reads the list from the hub without asking whether the server is enabled.
Result<Reply> list_phone_cameras_command(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    return Reply::of(list_phone_cameras(*hub));
}

// Starts the server with what it needs from the app, then gets the camera side ready in the
// background. A failed start returns before that, so nothing is prepared for a server that is not
// running.
Result<Reply> remote_enable(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    RemoteEnableSetup setup;
    setup.sources = std::shared_ptr<SnapshotSources>(app_snapshot_sources(state));
    // Hands work to the executors' blocking side, so the server's I/O thread need not wait for a
    // command. The executors are captured by value, not through a reference to the state.
    setup.run_command = [executors = state.executors](std::function<void()> work) {
        executors->post_blocking(std::move(work));
    };
    auto code = TRY(enable_remote_server(state.remote, state.executors->io_context(), setup));
    // Phones may now offer cameras: the first one should not wait for GStreamer to start.
    // Only where windows show them (headless runs answer phones too, but show nothing).
    if (state.shell) state.executors->post_blocking([] { phone_camera::prepare_phone_cameras(); });
    return Reply::of(remote_status_record(*hub, std::move(code)));
}

// The status is read after the server is disabled and carries no pairing code.
Result<Reply> remote_disable(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    auto* hub = TRY(hub_of(state, call));
    disable_remote_server(*hub);
    return Reply::of(remote_status_record(*hub, std::nullopt));
}

// Each row ties a name to its handler and to a contract of argument and reply types. The contract
// must agree with what the handler parses and answers; rows with just an argument type belong to
// handlers that answer null.
constexpr CommandEntry REMOTE_COMMANDS[] = {
    {"list_phone_cameras", Mode::Async, list_phone_cameras_command,
     "Lists the phone cameras offered now, by name.", contract<NoArgs, std::vector<PhoneCameraInfo>>()},
    {"phone_camera_answer", Mode::Async, phone_camera_answer,
     "Sends the console's WebRTC answer to the phone that owns the camera.",
     contract<PhoneCameraAnswerArgs>()},
    {"phone_camera_ice", Mode::Async, phone_camera_ice,
     "Sends one of the console's ICE candidates to the phone that owns the camera.",
     contract<PhoneCameraIceArgs>()},
    {"phone_camera_presentation", Mode::Async, phone_camera_presentation,
     "Sends the camera's presentation settings to the phone that owns it.",
     contract<PhoneCameraPresentationArgs>()},
    {"remote_claim_control", Mode::Async, remote_claim_control,
     "Takes control back from the device that holds it; the console holds none itself.",
     contract<NoArgs, RemoteStatus>()},
    {"remote_disable", Mode::Async, remote_disable,
     "Switches the remote control off: every device session ends and no connection is accepted.",
     contract<NoArgs, RemoteStatus>()},
    {"remote_enable", Mode::Async, remote_enable,
     "Switches the remote control on: serves the companion page and device sessions on the LAN.",
     contract<NoArgs, RemoteStatus>()},
    {"remote_regenerate_pairing", Mode::Async, remote_regenerate_pairing,
     "Forgets every earlier pairing code and shows a new one.", contract<NoArgs, RemoteStatus>()},
    {"remote_rename_device", Mode::Async, remote_rename_device,
     "Renames a paired device (1 to 48 characters after trimming).",
     contract<RenameDeviceArgs, RemoteStatus>()},
    {"remote_revoke_all", Mode::Async, remote_revoke_all,
     "Revokes every paired device and ends all their sessions.", contract<NoArgs, RemoteStatus>()},
    {"remote_revoke_device", Mode::Async, remote_revoke_device,
     "Revokes one paired device: its token is refused from now on and its sessions end.",
     contract<DeviceIdArgs, RemoteStatus>()},
    {"remote_set_auto_revoke", Mode::Async, remote_set_auto_revoke,
     "Sets after how many idle hours a device loses its pairing (0 or null: never).",
     contract<SetAutoRevokeArgs, RemoteStatus>()},
    {"remote_set_permissions", Mode::Async, remote_set_permissions,
     "Sets the five permissions of a paired device.", contract<SetPermissionsArgs, RemoteStatus>()},
    {"remote_set_role", Mode::Async, remote_set_role,
     "Sets a paired device's role; operator and admin grant every permission, viewer none.",
     contract<SetRoleArgs, RemoteStatus>()},
    {"remote_status", Mode::Async, remote_status, "Answers the remote control's status.",
     contract<NoArgs, RemoteStatus>()},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<CommandEntry const> remote_commands() { return REMOTE_COMMANDS; }

}  // namespace qv
