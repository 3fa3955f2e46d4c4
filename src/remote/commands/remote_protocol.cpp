/*
 * Ties event kinds and methods to the C++ records that describe their JSON, in three constant
 * tables: what an event carries, what a method answers and what a method reads. Each row holds a
 * function that returns the type description of its record, so one list can cover unrelated types.
 * Code that walks the spans calls that function to learn a record's shape. The tables only
 * describe; the handlers build and read their JSON on their own, so a change of shape has to be
 * made on both sides.
 */
#include "remote/commands/remote_protocol.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "model/verse.hpp"
#include "output/output_events.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/commands/remote_song_catalog.hpp"
#include "remote/mod/phone_cameras.hpp"
#include "remote/mod/remote_envelope.hpp"
#include "scripture/verse_search.hpp"

namespace qv {

namespace {

// Takes no arguments and returns a pointer to the accessor for T, so payload<Verse>() is a
// constant a constexpr table can store. Nothing is described until someone calls that pointer.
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
// A new event kind without a row stops the build here. Only the count is checked, so the rows have
// to be kept in number order by hand.
static_assert(std::size(EVENTS) == REMOTE_EVENT_KIND_COUNT);

// Rows are not in enum order (RemotePair follows SnapshotGet) and not every method has one, so
// look up by the method member, never by index. For bible.search the handler writes the keys
// "results" and "method" itself, so renaming either in the record means renaming it there too.
constexpr RemoteResultContract RESULTS[] = {
    {RemoteMethod::RemoteRequestControl, payload<RequestControlResult>()},
    {RemoteMethod::RemoteRenewLease, payload<RenewLeaseResult>()},
    {RemoteMethod::SnapshotGet, payload<RemoteSnapshot>()},
    {RemoteMethod::RemotePair, payload<RemotePairResult>()},
    {RemoteMethod::BibleVersions, payload<std::vector<std::string>>()},
    {RemoteMethod::BibleBooks, payload<std::vector<std::string>>()},
    {RemoteMethod::BibleChapters, payload<std::vector<std::uint32_t>>()},
    {RemoteMethod::BibleVerseNumbers, payload<std::vector<std::uint32_t>>()},
    {RemoteMethod::BibleChapter, payload<std::vector<Verse>>()},
    {RemoteMethod::BibleSearch, payload<VerseSearchResult>()},
    {RemoteMethod::ServiceList, payload<ScheduleChangedPayload>()},
    {RemoteMethod::StudioList, payload<std::vector<StudioDeckListing>>()},
    {RemoteMethod::SongsSearch, payload<std::vector<SongSummary>>()},
    {RemoteMethod::SongLines, payload<std::vector<RemoteSongLine>>()},
    {RemoteMethod::LowerThirdTemplates, payload<std::vector<LtTemplateSummary>>()},
    {RemoteMethod::CameraStart, payload<RemoteCameraStartResult>()},
};

// Several methods may share a record: the six stage and go-live verse methods and
// bible.add_to_service all take RemoteVerseRef. A row gives the shape a phone should send, not how
// strictly it is read; handle_display_blackout, for one, picks `on` out of the JSON itself.
constexpr RemotePayloadContract PAYLOADS[] = {
    {RemoteMethod::RemotePair, payload<RemotePairPayload>()},
    {RemoteMethod::BibleBooks, payload<RemoteBibleBooksRequest>()},
    {RemoteMethod::BibleChapters, payload<RemoteBibleChaptersRequest>()},
    {RemoteMethod::BibleVerseNumbers, payload<RemoteBibleChapterRequest>()},
    {RemoteMethod::BibleChapter, payload<RemoteBibleChapterRequest>()},
    {RemoteMethod::BibleSearch, payload<RemoteBibleSearch>()},
    {RemoteMethod::BibleStage, payload<RemoteVerseRef>()},
    {RemoteMethod::BibleGoLive, payload<RemoteVerseRef>()},
    {RemoteMethod::BibleStageNext, payload<RemoteVerseRef>()},
    {RemoteMethod::BibleGoLiveNext, payload<RemoteVerseRef>()},
    {RemoteMethod::BibleStagePrevious, payload<RemoteVerseRef>()},
    {RemoteMethod::BibleGoLivePrevious, payload<RemoteVerseRef>()},
    {RemoteMethod::BibleAddToService, payload<RemoteVerseRef>()},
    {RemoteMethod::TimerStage, payload<RemoteTimerPayload>()},
    {RemoteMethod::TimerGoLive, payload<RemoteTimerPayload>()},
    {RemoteMethod::StudioStage, payload<RemoteStudioSlidePayload>()},
    {RemoteMethod::StudioGoLive, payload<RemoteStudioSlidePayload>()},
    {RemoteMethod::SongsSearch, payload<RemoteSongSearch>()},
    {RemoteMethod::SongLines, payload<RemoteSongLinesRequest>()},
    {RemoteMethod::SongStage, payload<RemoteSongControl>()},
    {RemoteMethod::SongGoLive, payload<RemoteSongControl>()},
    {RemoteMethod::LowerThirdShow, payload<RemoteLowerThirdPayload>()},
    {RemoteMethod::DisplayBlackout, payload<RemoteBlackoutPayload>()},
    {RemoteMethod::CameraStart, payload<RemoteCameraStartPayload>()},
    {RemoteMethod::CameraStop, payload<RemoteCameraStopPayload>()},
    {RemoteMethod::CameraOffer, payload<RemoteCameraOfferPayload>()},
    {RemoteMethod::CameraIce, payload<RemoteCameraIcePayload>()},
};

}  // namespace

// All three spans view constant tables that live as long as the program, so callers may hold on to
// them.
std::span<RemoteEventContract const> remote_event_contracts() { return EVENTS; }
std::span<RemoteResultContract const> remote_result_contracts() { return RESULTS; }
// A method absent from this list has no described payload, so a caller has to allow for finding no
// row.
std::span<RemotePayloadContract const> remote_payload_contracts() { return PAYLOADS; }

}  // namespace qv
