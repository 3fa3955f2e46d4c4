// The phone-camera methods and relays. The back end never touches media: it keeps the
// registry, hands a phone's offer and candidates to the console (and to the program's
// answerer when one is installed), and carries the console's answer, candidates and
// presentation settings back to the owning phone alone. Relays are not stored and not
// logged one by one; a camera's start and stop are.
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "remote/commands/phone_camera_relay.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/mod/remote_errors.hpp"
#include "remote/mod/remote_event.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_payloads.hpp"
#include "remote/mod/remote_sanitize.hpp"

namespace qv {

namespace {

namespace errors = remote_errors;

// Each stopped camera is logged, announced to the windows and handed to the answerer,
// after the list without them.
void announce_removed(RemoteHub& hub, std::vector<PhoneCameraRecord> const& removed) {
    // With nothing removed there is no announcement at all, so releasing a device that had no
    // cameras stays silent.
    if (removed.empty()) return;
    // The callers have already taken the records out of the registry, so the list read here no
    // longer holds them.
    notify_phone_cameras_changed(hub);
    // Fetched once, so the whole batch goes to the same answerer; it may be empty, hence the test
    // inside the loop.
    auto const answerer = hub.phone_cameras().answerer();
    for (auto const& record : removed) {
        append_app_log(errors::camera_stopped_line(record.device_id,
                                                   without_control_characters(record.owner_device_id)));
        emit_record(events::PHONE_CAMERA_STOP, PhoneCameraStopped{record.device_id});
        if (answerer) answerer->stopped(record.device_id);
    }
}

// The route of a console relay, or the failure with its log line.
Result<PhoneCameraRoute> route_of(RemoteHub& hub, std::string_view camera_id, std::string_view what) {
    // A hit moves the route out and returns early; everything below handles an unknown camera.
    if (auto route = hub.phone_cameras().lookup(camera_id)) return std::move(*route);
    // The id arrives as the caller gave it, so control characters are taken out once, before it
    // enters both the log line and the error message.
    auto const shown = without_control_characters(camera_id);
    append_app_log(errors::camera_not_registered_line(shown, what));
    return Error::not_found(errors::no_active_phone_camera(shown));
}

// The event is published with the revision as it stands, so a relay does not make a phone's next
// command stale. The last but one argument limits delivery to the owner's sessions.
void publish_to_owner(RemoteHub& hub, RemoteEventKind kind, Json payload, std::string owner_device_id) {
    hub.publish_remote_event(kind, std::move(payload), std::nullopt, std::move(owner_device_id),
                             hub.current_revision());
}

// The count of a device's signalling messages, before anything else of the method.
std::optional<errors::Coded> refuse_over_rate(DispatchContext& context) {
    // Each signalling handler calls this before it reads the payload, so malformed messages use up
    // the device's allowance too.
    if (context.hub.phone_cameras().admit_signal(context.device.id, context.hub.clock().now_secs()))
        return std::nullopt;
    return errors::camera_signals_rate_limited();
}

// The camera of a signalling message: the device's permission, a valid id, a camera
// that the device started.
Result<std::string> signalling_camera(DispatchContext& context, std::string_view phone_id,
                                      errors::Coded& refusal) {
    // The permission is looked up in the store again instead of being read from the context, so
    // one withdrawn since the dispatch began is noticed here.
    if (auto refused = check_device_permission(context.hub, context.device.id, RemotePermission::Camera)) {
        refusal = std::move(*refused);
        // On each failing path `refusal` holds the coded error that the handlers send; the
        // returned Error only tells them that the check failed. On success `refusal` is left
        // untouched.
        return Error::invalid(refusal.message);
    }
    auto camera_id = normalize_camera_device_id(phone_id);
    if (!camera_id) {
        refusal = errors::invalid_camera_id(camera_id.error().message);
        return camera_id.error();
    }
    // Ownership is looked up by the normalized id, the form under which camera.start stores the
    // record, not by the id as the phone wrote it.
    auto const owner = context.hub.phone_cameras().owner(*camera_id);
    if (!owner || *owner != context.device.id) {
        // The two cases get different answers: a camera somebody else started, and one that is not
        // registered at all.
        refusal = owner ? errors::camera_of_another_device() : errors::camera_not_started();
        return Error::invalid(refusal.message);
    }
    return std::move(*camera_id);
}

}  // namespace

std::vector<PhoneCameraInfo> list_phone_cameras(RemoteHub& hub) { return hub.phone_cameras().list(); }

void notify_phone_cameras_changed(RemoteHub& hub) {
    emit_record(events::PHONE_CAMERAS_CHANGED, PhoneCamerasChanged{list_phone_cameras(hub)});
}

Result<void> send_camera_answer(RemoteHub& hub, std::string_view camera_id, std::string sdp,
                                std::string target) {
    // TRY leaves with the error of route_of for an unknown camera, so nothing is published in that
    // case.
    auto route = TRY(route_of(hub, camera_id, "answer"));
    // The payload names the camera by the id its phone sent at the start, not by the registry's id
    // that the console uses. Moving the owner id in the same call is fine, because the payload
    // reads another member of the route.
    publish_to_owner(
        hub, RemoteEventKind::CameraAnswer,
        json::to_value(CameraAnswerPayload{route.phone_device_id, std::move(sdp), std::move(target)}),
        std::move(route.owner_device_id));
    return {};
}

Result<void> send_camera_ice(RemoteHub& hub, std::string_view camera_id, PhoneCameraCandidate candidate) {
    auto route = TRY(route_of(hub, camera_id, "operator ICE"));
    publish_to_owner(hub, RemoteEventKind::CameraIce,
                     json::to_value(CameraIcePayload{route.phone_device_id, std::move(candidate.candidate),
                                                     std::move(candidate.sdp_mid), candidate.sdp_m_line_index,
                                                     std::move(candidate.target)}),
                     std::move(route.owner_device_id));
    return {};
}

Result<void> send_camera_presentation(RemoteHub& hub, std::string_view camera_id, Json presentation) {
    auto route = TRY(route_of(hub, camera_id, "presentation"));
    publish_to_owner(
        hub, RemoteEventKind::CameraPresentation,
        json::to_value(CameraPresentationPayload{route.phone_device_id, std::move(presentation)}),
        std::move(route.owner_device_id));
    return {};
}

void release_phone_cameras_of_device(RemoteHub& hub, std::string_view device_id) {
    // Removal comes first and returns the records, which announce_removed needs because the
    // registry no longer has them.
    announce_removed(hub, hub.phone_cameras().remove_cameras_of(device_id));
}

void stop_phone_cameras_of_device(RemoteHub& hub, std::string_view device_id) {
    // The cameras go before the sessions are ended. If the end of the last session then releases
    // the device again, no records are left and no second announcement follows.
    release_phone_cameras_of_device(hub, device_id);
    hub.send_device_disconnect(device_id);
}

void stop_every_phone_camera(RemoteHub& hub) { announce_removed(hub, hub.phone_cameras().remove_all()); }

Result<RemoteAnswer> handle_camera_start(DispatchContext& context, RemoteCommand const& command) {
    auto payload = json::from_value<RemoteCameraStartPayload>(command.payload);
    if (!payload) return RemoteAnswer::failure(errors::missing_camera_start_payload());
    auto camera_id = normalize_camera_device_id(payload->device_id);
    if (!camera_id) return RemoteAnswer::failure(errors::invalid_camera_id(camera_id.error().message));
    // Both forms of the id are kept: the normalized one as the registry's key, and the phone's
    // own, only trimmed, for messages sent back to it. The owner comes from the dispatch context,
    // never from the payload.
    PhoneCameraRecord record{.device_id = *camera_id,
                             .phone_device_id = std::string(trim_white_space(payload->device_id)),
                             .device_name = sanitize_camera_device_name(payload->device_name),
                             .owner_device_id = context.device.id,
                             .orientation = std::move(payload->orientation)};
    // Copied now because the record is moved into the registry on the next line, while the log
    // line still needs the name.
    auto const name = record.device_name;
    // Only Stored goes on to the log line and the announcement; the two refusals return before
    // anybody is told of a camera.
    switch (context.hub.phone_cameras().start(std::move(record))) {
        case PhoneCameraRegistry::StartOutcome::OwnedByAnother:
            return RemoteAnswer::failure(errors::camera_id_taken());
        case PhoneCameraRegistry::StartOutcome::TooMany:
            return RemoteAnswer::failure(errors::too_many_cameras(CAMERAS_PER_DEVICE));
        case PhoneCameraRegistry::StartOutcome::Stored:
            break;
    }
    append_app_log(
        errors::camera_registered_line(*camera_id, name, without_control_characters(context.device.id)));
    notify_phone_cameras_changed(context.hub);
    // The phone gets the normalized id back, which can differ from the one it sent.
    return RemoteAnswer::with_result(json::to_value(RemoteCameraStartResult{*camera_id}));
}

Result<RemoteAnswer> handle_camera_stop(DispatchContext& context, RemoteCommand const& command) {
    auto const& payload = command.payload;
    // Stopping is lenient: a payload that is no object, or has no usable id, counts as success
    // with nothing to do. Only a non-empty id that fails normalization is refused.
    if (!payload.is_object()) return RemoteAnswer::no_result();
    auto const id = payload.find("device_id");
    // The order of the tests matters: the iterator is read only once it is known not to be the
    // end, and the string only once the type is known.
    if (id == payload.end() || !id->is_string() || id->get_ref<std::string const&>().empty())
        return RemoteAnswer::no_result();
    auto camera_id = normalize_camera_device_id(id->get_ref<std::string const&>());
    if (!camera_id) return RemoteAnswer::failure(errors::invalid_camera_id(camera_id.error().message));
    auto const owner = context.hub.phone_cameras().owner(*camera_id);
    // An unknown camera is a success, so a phone may repeat its stop without getting an error.
    if (!owner) return RemoteAnswer::no_result();
    if (*owner != context.device.id) return RemoteAnswer::failure(errors::camera_not_owned());
    std::vector<PhoneCameraRecord> removed;
    // The camera may have gone since the owner was read. Then nothing is added, and
    // announce_removed returns at once for the empty list.
    if (auto record = context.hub.phone_cameras().remove(*camera_id)) removed.push_back(std::move(*record));
    announce_removed(context.hub, removed);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_camera_offer(DispatchContext& context, RemoteCommand const& command) {
    if (auto refused = refuse_over_rate(context)) return RemoteAnswer::failure(std::move(*refused));
    auto payload = json::from_value<RemoteCameraOfferPayload>(command.payload);
    // Sizes are counted in bytes and a value exactly at the limit passes. An oversized field gets
    // the same refusal as a payload that cannot be parsed.
    if (!payload || payload->sdp.size() > CAMERA_SDP_MAX_BYTES ||
        payload->target.size() > CAMERA_TARGET_MAX_BYTES)
        return RemoteAnswer::failure(errors::missing_camera_offer_payload());
    errors::Coded refusal;
    auto camera_id = signalling_camera(context, payload->device_id, refusal);
    if (!camera_id) return RemoteAnswer::failure(std::move(refusal));
    // The fields are copied into the event, not moved, because the answerer is handed the same
    // values afterwards.
    emit_record(events::PHONE_CAMERA_OFFER, PhoneCameraOffer{*camera_id, payload->sdp, payload->target});
    if (auto answerer = context.hub.phone_cameras().answerer())
        answerer->offer(*camera_id, payload->sdp, payload->target);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_camera_ice(DispatchContext& context, RemoteCommand const& command) {
    if (auto refused = refuse_over_rate(context)) return RemoteAnswer::failure(std::move(*refused));
    auto payload = json::from_value<RemoteCameraIcePayload>(command.payload);
    if (!payload || payload->candidate.size() > CAMERA_CANDIDATE_MAX_BYTES ||
        payload->target.size() > CAMERA_TARGET_MAX_BYTES)
        return RemoteAnswer::failure(errors::missing_camera_ice_payload());
    errors::Coded refusal;
    auto camera_id = signalling_camera(context, payload->device_id, refusal);
    if (!camera_id) return RemoteAnswer::failure(std::move(refusal));
    // The payload's fields can be moved out here since signalling_camera has finished with its id.
    // From now on this one candidate serves both the event and the answerer.
    PhoneCameraCandidate candidate{std::move(payload->candidate), std::move(payload->sdp_mid),
                                   payload->sdp_m_line_index, std::move(payload->target)};
    emit_record(events::PHONE_CAMERA_ICE,
                PhoneCameraIce{candidate.candidate, *camera_id, candidate.sdp_m_line_index, candidate.sdp_mid,
                               candidate.target});
    if (auto answerer = context.hub.phone_cameras().answerer())
        answerer->remote_candidate(*camera_id, candidate);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_camera_answer(DispatchContext& context, RemoteCommand const&) {
    // A phone's answer counts against the same allowance as its offers and candidates, then is
    // simply acknowledged: its payload is not read and nothing is emitted.
    if (auto refused = refuse_over_rate(context)) return RemoteAnswer::failure(std::move(*refused));
    return RemoteAnswer::no_result();
}

}  // namespace qv
