#include "remote/commands/remote_protocol.hpp"

#include "output/output_events.hpp"
#include "remote/commands/remote_snapshot.hpp"

namespace qv {

namespace {

template <class T>
constexpr json::TypeOps const& (*payload())() {
    return &json::detail::ops_of<T>;
}

constexpr RemoteEventContract EVENTS[] = {
    {RemoteEventKind::Snapshot, payload<RemoteSnapshot>()},
    {RemoteEventKind::LiveChanged, payload<LiveChange>()},
    {RemoteEventKind::StagedChanged, payload<StagedChange>()},
    {RemoteEventKind::ScheduleChanged, payload<ScheduleChangedPayload>()},
    {RemoteEventKind::LowerThirdChanged, payload<LowerThirdChange>()},
    {RemoteEventKind::OutputChanged, payload<OutputChange>()},
    {RemoteEventKind::CaptureChanged, payload<CaptureChangedPayload>()},
    {RemoteEventKind::BlackoutChanged, payload<BlackoutChangedPayload>()},
    {RemoteEventKind::LogoChanged, payload<LogoChangedPayload>()},
    {RemoteEventKind::ControllerChanged, payload<ControllerChangedPayload>()},
    {RemoteEventKind::OperatorNotice, payload<OperatorNoticePayload>()},
    {RemoteEventKind::CameraAnswer, payload<CameraAnswerPayload>()},
    {RemoteEventKind::CameraIce, payload<CameraIcePayload>()},
    {RemoteEventKind::CameraPresentation, payload<CameraPresentationPayload>()},
};
static_assert(std::size(EVENTS) == REMOTE_EVENT_KIND_COUNT);

constexpr RemoteResultContract RESULTS[] = {
    {RemoteMethod::RemoteRequestControl, payload<RequestControlResult>()},
    {RemoteMethod::RemoteRenewLease, payload<RenewLeaseResult>()},
    {RemoteMethod::SnapshotGet, payload<RemoteSnapshot>()},
};

}  // namespace

std::span<RemoteEventContract const> remote_event_contracts() { return EVENTS; }
std::span<RemoteResultContract const> remote_result_contracts() { return RESULTS; }

}  // namespace qv
