/*
 * Takes a paired device's command through a chain of checks, runs the handler found in the method
 * table and turns its answer into a response. The first check that fails ends the chain with a
 * coded refusal, and the handler does not run. Handlers get a context holding the device's current
 * stored record and report through RemoteAnswer, whose form decides the kind of response. The
 * lease handlers change the hub's lease first and publish the new controller state afterwards.
 * Revision and lease live in the hub, which is asked afresh at each step.
 */
#include "remote/commands/remote_dispatcher.hpp"

#include "remote/commands/remote_snapshot.hpp"
#include "remote/mod/remote_event.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_payloads.hpp"

namespace qv {

namespace {

// The revisions must be equal: a command expecting 12 while the hub is at 13 is refused with both
// numbers, and so is one expecting 14. A command that names no revision passes.
std::optional<remote_errors::Coded> check_expected_revision(RemoteHub& hub,
                                                            std::optional<std::uint64_t> expected) {
    if (!expected) return std::nullopt;
    auto const current = hub.current_revision();
    if (*expected == current) return std::nullopt;
    return remote_errors::stale_revision(*expected, current);
}

// The main console passes without holding the lease; any other device must be its holder at this
// moment.
std::optional<remote_errors::Coded> check_control_lease(RemoteHub& hub, std::string const& device_id) {
    if (device_id == MAIN_CONSOLE_DEVICE_ID || hub.is_lease_holder(device_id)) return std::nullopt;
    return remote_errors::lease_required();
}

// Reads the lease when called, so it must come after the acquire, release or renewal it is to
// report.
Json controller_payload(RemoteHub& hub) {
    return json::to_value(ControllerChangedPayload{controller_state(hub.lease_snapshot())});
}

}  // namespace

std::optional<remote_errors::Coded> check_device_permission(RemoteHub& hub, std::string const& device_id,
                                                            RemotePermission permission) {
    // Looks the device up anew, so permissions changed during its session count at once, and a
    // device unpaired meanwhile is told to pair again.
    auto device = hub.store().find_device(device_id);
    if (!device) return remote_errors::no_longer_paired_repair();
    if (!device->permissions.granted(static_cast<int>(permission)))
        return remote_errors::permission_not_granted();
    return std::nullopt;
}

Result<RemoteResponse> dispatch_remote_command(RemoteHub& hub, SnapshotSources& sources,
                                               StoredDevice const& session_device,
                                               RemoteCommand const& command) {
    // Reads the revision when the refusal is made, so the device learns the current one along with
    // the error.
    auto refuse = [&](remote_errors::Coded error) {
        return response_error(command.command_id, hub.current_revision(), std::move(error));
    };
    if (!hub.enabled()) return refuse(remote_errors::remote_disabled());

    // Every method needs the device still paired; what follows uses its current record.
    auto device = hub.store().find_device(session_device.id);
    if (!device) return refuse(remote_errors::no_longer_paired());

    auto const& info = remote_method_info(command.method);
    if (info.control) {
        if (info.checks_revision_and_lease) {
            if (auto stale = check_expected_revision(hub, command.expected_revision))
                return refuse(std::move(*stale));
        }
        // Requesting control is how a device gets the lease, so the lease is not demanded here;
        // holding at least one permission is enough.
        if (command.method == RemoteMethod::RemoteRequestControl) {
            if (!device->permissions.any()) return refuse(remote_errors::no_control_permissions());
        } else {
            if (info.permission != RemotePermission::None) {
                if (auto refused = check_device_permission(hub, device->id, info.permission))
                    return refuse(std::move(*refused));
            }
            if (info.checks_revision_and_lease) {
                if (auto refused = check_control_lease(hub, device->id)) return refuse(std::move(*refused));
            }
        }
    }

    // The record is moved into the context, so `device` must not be used below; the next line
    // therefore takes the id from the context.
    DispatchContext context{hub, sources, std::move(*device), std::nullopt};
    context.source_device = context.device.id;
    // Only an unexpected Error leaves through TRY, without a response; ordinary refusals come back
    // as the Failure form.
    auto answer = TRY(info.handler(context, command));
    switch (answer.form) {
        case RemoteAnswer::Form::Result:
            // Without a revision of its own, the answer carries the one read after the handler
            // ran, which includes changes the handler published.
            return response_ok(command.command_id, answer.revision.value_or(hub.current_revision()),
                               std::move(answer.result));
        case RemoteAnswer::Form::NoResult:
            return response_ok_no_result(command.command_id, hub.current_revision());
        case RemoteAnswer::Form::Failure:
            return refuse(std::move(answer.error));
    }
    // Reached only if the form is none of the three values above.
    return refuse(remote_errors::not_implemented());
}

Result<RemoteAnswer> handle_request_control(DispatchContext& context, RemoteCommand const&) {
    auto& hub = context.hub;
    // A refusal changes no controller, so it publishes nothing and the revision stays.
    if (!hub.acquire_lease(context.device.id, context.device.name)) {
        return RemoteAnswer::failure(remote_errors::lease_busy());
    }
    hub.publish_remote_change(RemoteEventKind::ControllerChanged, controller_payload(hub), std::nullopt);
    hub.publish_remote_change(
        RemoteEventKind::OperatorNotice,
        json::to_value(OperatorNoticePayload{operator_notice_controlling(context.device.name)}),
        std::nullopt);
    return RemoteAnswer::with_result(controller_payload(hub));
}

Result<RemoteAnswer> handle_release_control(DispatchContext& context, RemoteCommand const&) {
    auto& hub = context.hub;
    hub.release_lease(context.device.id);
    hub.publish_remote_change(RemoteEventKind::ControllerChanged, controller_payload(hub), std::nullopt);
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> handle_renew_lease(DispatchContext& context, RemoteCommand const&) {
    auto& hub = context.hub;
    bool const renewed = hub.renew_lease(context.device.id);
    // A failed renewal publishes nothing and is still a successful response; the device learns of
    // it from the false in the result.
    if (renewed)
        hub.publish_remote_change(RemoteEventKind::ControllerChanged, controller_payload(hub),
                                  context.device.id);
    return RemoteAnswer::with_result(json::to_value(RenewLeaseResult{renewed}));
}

Result<RemoteAnswer> handle_snapshot_get(DispatchContext& context, RemoteCommand const&) {
    auto& hub = context.hub;
    auto snapshot =
        build_remote_snapshot(hub, context.sources, context.device.role, context.device.permissions,
                              context.device.id, hub.lease_snapshot());
    auto value = TRY(write_remote_snapshot(snapshot));
    auto answer = RemoteAnswer::with_result(std::move(value));
    // Pins the response to the snapshot's own revision. If the snapshot was taken at 41 and the
    // hub reaches 42 while it is written, the response still says 41, matching its content.
    answer.revision = snapshot.revision;
    return answer;
}

Result<RemoteAnswer> handle_not_implemented(DispatchContext&, RemoteCommand const&) {
    return RemoteAnswer::failure(remote_errors::not_implemented());
}

}  // namespace qv
