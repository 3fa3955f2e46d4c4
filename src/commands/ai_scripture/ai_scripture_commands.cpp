// Handlers of the listening session: ai_start checks its arguments, asks the gateway
// for the provider, joins the program-audio feed for PCM, registers the session and
// starts its task; ai_stop signals the task and waits for it to leave the registry;
// ai_status reads the registry.
#include "commands/ai_scripture/ai_scripture_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/app_state.hpp"
#include "app/json_files.hpp"
#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/ai_session_registry.hpp"
#include "assistant/session/feed_diagnosis.hpp"
#include "assistant/session/saved_sessions.hpp"
#include "assistant/session/session_task.hpp"
#include "assistant/session/transcript_sync.hpp"
#include "assistant/session/transcription_settings.hpp"
#include "assistant/transcription/transcription_errors.hpp"
#include "base/ascii_text.hpp"
#include "base/executors.hpp"
#include "base/uuid.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "events/app_log.hpp"
#include "model/ai_scripture_status.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/theme/semantic_preparation.hpp"
#include "scripture/theme/semantic_state.hpp"
#include "scripture/unicode_text.hpp"
#include "store/device_credentials.hpp"
#include "store/live_settings.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

namespace {

namespace errors = assistant::session_errors;
using assistant::TranscriptionProviderKind;

// ai_stop looks for the task's end this often, this many times (about 10 s).
constexpr auto STOP_POLL_INTERVAL = std::chrono::milliseconds(50);
// The sleep follows each look, so the first look is immediate and a task that has already left the
// registry costs no wait.
constexpr int STOP_POLL_COUNT = 200;

// Bare file names, joined to the secrets folder under the data folder by delete_legacy_key_files.
// A name added here is deleted at the next ai_start that gets its answer from the gateway.
constexpr std::string_view LEGACY_KEY_FILES[] = {"deepgram-api-key.dpapi", "assemblyai-api-key.dpapi"};

}  // namespace

// The strings arrive as the caller typed them and ai_start treats each differently: the mode is
// trimmed and lowered, the device is only tested for being blank, and the version must equal an
// allowed name exactly.
struct AiStartArgs {
    std::string audio_device;
    std::string version;
    std::string mode;
};

struct AiSessionIdArgs {
    std::string id;
};

struct AiSessionExportArgs {
    std::string id;
    std::string path;
};

// An absent performance and a JSON null mean the same to ai_stop: there is no summary to store,
// and the one in the record is left alone.
struct AiStopArgs {
    std::optional<Json> performance;
};

// The table is built at the first call and lives until the program ends, so the reference stays
// valid. The quoted names are what callers send: renaming a member is harmless, renaming a quoted
// name breaks them.
json::TypeOps const& json_ops(json::Tag<AiStartArgs>) {
    static json::TypeOps const ops =
        json::record<AiStartArgs>("AiStartArgs", {
                                                     json::field("audioDevice", &AiStartArgs::audio_device),
                                                     json::field("version", &AiStartArgs::version),
                                                     json::field("mode", &AiStartArgs::mode),
                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<AiSessionIdArgs>) {
    static json::TypeOps const ops =
        json::record<AiSessionIdArgs>("AiSessionIdArgs", {json::field("id", &AiSessionIdArgs::id)});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<AiSessionExportArgs>) {
    static json::TypeOps const ops = json::record<AiSessionExportArgs>(
        "AiSessionExportArgs", {
                                   json::field("id", &AiSessionExportArgs::id),
                                   json::field("path", &AiSessionExportArgs::path),
                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<AiStopArgs>) {
    static json::TypeOps const ops = json::record<AiStopArgs>(
        "AiStopArgs",
        {json::field("performance", &AiStopArgs::performance).none_by_default().omit_when_none()});
    return ops;
}

namespace {

// Gives back the cleaned form, which is what the saved session stores: " Service " becomes
// "service". Any other word, and an empty one, is refused with the same message.
Result<std::string> listening_mode(std::string_view mode) {
    auto const lowered = ascii_lower(scripture::trim_white_space(mode));
    if (lowered == "operator" || lowered == "service") return lowered;
    return Error::invalid(std::string(errors::CHOOSE_MODE));
}

// The installed translations, in the store's order, without the disabled ones.
std::vector<std::string> allowed_translations(AppState const& state) {
    // One copy of the setting serves the whole loop, so a change made meanwhile cannot filter half
    // of the list by other rules.
    auto const disabled = state.store->live_settings().current().disabled_bible_versions;
    std::vector<std::string> allowed;
    // With A, B and C installed and B disabled the result is A, C. When everything is disabled the
    // list is empty, and ai_start then refuses whatever version it is given.
    for (auto& version : state.bible->versions())
        if (std::find(disabled.begin(), disabled.end(), version) == disabled.end())
            allowed.push_back(version);
    return allowed;
}

// Keys of an older program that kept the providers' own keys on this computer: they
// are not used any more, so they do not stay behind.
void delete_legacy_key_files(std::filesystem::path const& data_dir) {
    for (auto name : LEGACY_KEY_FILES) {
        // The overload with an error code does not throw for a file system error, so a missing or
        // locked file neither ends the loop nor fails the start.
        std::error_code ignored;
        std::filesystem::remove(data_dir / "secrets" / name, ignored);
    }
}

// Theme matching that was prepared here once but is not ready now (its models were
// damaged, or a preparation stopped half-way) is prepared again for the session; the
// session listens whatever comes of it.
void resume_theme_matching(AppState& state) {
    // The same choice is made again for the task in ai_start: the state's own object when there is
    // one, otherwise the one semantic_state gives for these folders. Keep the two alike, or the
    // preparation and the session could work on different objects.
    auto theme = state.semantic ? state.semantic : semantic_state(state.data_dir, state.resource_dir);
    auto const status = theme->snapshot_status();
    // A computer where theme matching was never prepared is left alone: starting to listen must
    // not begin a first preparation by itself.
    if (!status.available || status.state == semantic_states::NOT_PREPARED ||
        status.state == semantic_states::READY)
        return;
    start_theme_matching_preparation(
        {.state = theme, .store = state.bible, .resource_dir = state.resource_dir}, *state.executors);
}

// The session's share of the feed: it connects through the lease for as long as the
// session holds it.
assistant::PcmSource pcm_source(std::shared_ptr<ProgramAudioLease> lease) {
    // The connect function holds the lease weakly, so a copy of it cannot keep the feed joined.
    // The lease member is the owning reference. The weak one must be made first, because the lease
    // is moved away below.
    std::weak_ptr<ProgramAudioLease> const weak_lease = lease;
    return {.connect = [weak_lease]() -> Result<FileDescriptor> {
                // The locked pointer keeps the lease alive until the connection attempt returns,
                // even if the session lets go of it in the meantime.
                auto held = weak_lease.lock();
                if (!held)
                    return Error::io(assistant::transcription_errors::feed_lost("the lease was released"));
                return connect_pcm_feed(*held);
            },
            .lease = std::move(lease)};
}

assistant::TranscriptSyncOptions transcript_sync_options(AppState const& state, bool kept) {
    // The database is passed for kept sessions alone. Without retention the pointer is null, so
    // the upload gets nowhere to be remembered across a restart.
    return {.data_dir = state.data_dir,
            .http = {.ca_file = state.dashboard_ca_file},
            .kept_in = kept ? state.store->shared_db() : nullptr};
}

// The hand-off of a finished session to the dashboard, when sync was on at the start;
// a kept session's upload is remembered until done, so a restart tries it again.
std::function<void(AiScriptureSavedSession)> transcript_upload(AppState const& state, bool sync, bool kept) {
    // An empty function stands for no upload. It has to be tested before use, since calling an
    // empty std::function throws.
    if (!sync) return {};
    // The executors are captured as a plain pointer and must outlive the function. The options are
    // built now, so the session keeps the choices made at its start even when the settings change
    // while it listens.
    return [executors = state.executors.get(),
            options = transcript_sync_options(state, kept)](AiScriptureSavedSession session) {
        assistant::sync_transcript_to_dashboard(*executors, std::move(session), options);
    };
}

Result<Reply> ai_start(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<AiStartArgs>());
    // Before anything with effects, so that a second start never disturbs the running
    // session and two overlapping starts give one session.
    auto reservation = TRY(assistant::StartReservation::take());

    DeviceCredentials const credentials(state.data_dir);
    auto const token = TRY(credentials.gateway_token());
    // The gateway is asked before the mode, device and version are looked at. With no token or no
    // provider, that is the error reported, even if an argument is wrong too. The provider is the
    // gateway's choice, not an argument.
    auto const provider = TRY(assistant::request_transcription_provider(token));
    delete_legacy_key_files(state.data_dir);
    auto const mode = TRY(listening_mode(args.mode));
    // Only the test trims. The name goes on to the feed, the record and the task exactly as given.
    if (scripture::trim_white_space(args.audio_device).empty())
        return Error::invalid(std::string(errors::CHOOSE_DEVICE));
    auto allowed = allowed_translations(state);
    if (std::find(allowed.begin(), allowed.end(), args.version) == allowed.end())
        return Error::invalid(std::string(errors::CHOOSE_VERSION));

    // The feed is joined once the arguments have passed, so a refused call does not touch the
    // audio. From here on an early return destroys this lease, its one owner being this function
    // until the task takes it.
    auto lease = std::make_shared<ProgramAudioLease>(
        TRY(ensure_program_audio_feed(args.audio_device, AudioStream::Pcm)));
    resume_theme_matching(state);
    // One reading of the settings serves both the saved record and the upload below, so the two
    // agree on whether the session is kept.
    auto const settings = state.store->live_settings().current();
    std::string const id = TRY(try_new_uuid_v4());
    // The sender is shared with the registry, where ai_stop finds it. The task gets only the
    // watching side.
    auto stop = std::make_shared<assistant::StopSender>();

    // Declared outside the block because the task needs the record after the registry lock is
    // released.
    std::shared_ptr<assistant::AiScriptureSessionRecord> record;
    std::uint64_t started_at = 0;
    {
        // One lock covers the check, the creation of the record and the registration, so ai_stop
        // sees either no session or a complete one. If the record cannot be created, the function
        // returns with nothing registered.
        auto registry = assistant::lock_ai_session_registry();
        if (registry.marked()) return Error::internal(std::string(errors::POISONED_LOCK));
        assistant::NewSavedSession const start{.id = id,
                                               .provider = std::string(assistant::provider_id(provider)),
                                               .mode = mode,
                                               .audio_device = args.audio_device,
                                               .version = args.version,
                                               .retention = settings.transcript_retention_enabled};
        record = TRY(assistant::create_saved_session(state.store->shared_db(), start));
        // The time is read back from the record so that the record, the registry and the reply
        // carry the same value. The session's lock is taken here while the registry's is held;
        // taking them in the opposite order elsewhere could deadlock.
        started_at = record->session().lock()->started_at;
        reservation.register_session(registry, {.id = id,
                                                .audio_device = args.audio_device,
                                                .version = args.version,
                                                .stop = stop,
                                                .record = record,
                                                .started_at = started_at,
                                                .provider = provider});
    }
    // Sent after the registry lock is released and before the task starts, so that "connecting"
    // cannot arrive after a later status sent by the task.
    assistant::emit_ai_scripture_status(provider, "connecting", assistant::CONNECTING_MESSAGE,
                                        args.audio_device, args.version);

    // The renewal function below runs after this call has returned, so it captures its own copy of
    // the name instead of a reference to the arguments.
    auto const device = args.audio_device;
    // The lease and the translations are moved into the task and must not be used below. The token
    // is read afresh at each request for it, so a token replaced during the session is picked up.
    // Renewing the audio joins the feed again with a new lease instead of reviving the old one.
    assistant::start_session_task({
        .executors = state.executors.get(),
        .store = state.bible,
        .display = state.display,
        .semantic = state.semantic ? state.semantic : semantic_state(state.data_dir, state.resource_dir),
        .session_id = id,
        .audio_device = args.audio_device,
        .version = args.version,
        .provider = provider,
        .pcm = pcm_source(std::move(lease)),
        .allowed_translations = std::move(allowed),
        .record = record,
        .stop = stop->watch(),
        .upload =
            transcript_upload(state, settings.transcript_sync_enabled, settings.transcript_retention_enabled),
        .access_token = [credentials] { return credentials.gateway_token(); },
        .timing = state.ai_timing,
        .renew_pcm = [device]() -> Result<assistant::PcmSource> {
            return pcm_source(std::make_shared<ProgramAudioLease>(
                TRY(ensure_program_audio_feed(device, AudioStream::Pcm))));
        },
        .diagnose_pcm = [] { return describe_feed_for_assistant(program_audio_diagnostics()); },
    });
    // Repeats the values of the status just emitted. It says "connecting" however far the task has
    // got by now; ai_status gives the later states.
    return Reply::of(AiScriptureStatus{.state = "connecting",
                                       .provider = std::string(assistant::provider_id(provider)),
                                       .audio_device = args.audio_device,
                                       .version = args.version,
                                       .message = std::string(assistant::CONNECTING_MESSAGE),
                                       .started_at = started_at});
}

// Needs nothing from the application state: the status is kept by the assistant module. Parsing
// NoArgs still comes first, so arguments that do not fit are an error.
Result<Reply> ai_status(AppState& /*state*/, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    return Reply::of(assistant::ai_scripture_status());
}

Result<Reply> ai_transcript_sync_link(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    return Reply::of(assistant::transcript_sync_link(state.data_dir));
}

// Works in three steps: copy what is needed out of the registry, store the summary, then signal
// and wait. No lock is held from one step to the next, because the task needs the registry to
// finish.
Result<Reply> ai_stop(AppState& /*state*/, CommandCall const& call) {
    auto args = TRY(call.args<AiStopArgs>());
    std::string id;
    std::shared_ptr<assistant::StopSender> stop;
    // The shared pointers are copied under the lock and keep the sender and the record alive even
    // if the task leaves the registry right afterwards.
    std::shared_ptr<assistant::AiScriptureSessionRecord> record;
    {
        auto registry = assistant::lock_ai_session_registry();
        if (registry.marked()) return Error::internal(std::string(errors::POISONED_LOCK));
        // With no session running a stop succeeds with null, so it can be repeated. A summary sent
        // with it is dropped, as there is no record to put it in.
        if (!registry->active) return Reply::null();
        id = registry->active->id;
        stop = registry->active->stop;
        record = registry->active->record;
    }
    if (args.performance && !args.performance->is_null()) {
        bool kept = false;
        {
            // The session's lock is held for the assignment only and released before the save. A
            // marked lock leaves kept false, which goes down the same path as a failed save.
            auto session = record->session().lock();
            if (!session.marked()) {
                // Stored before the stop is requested, so the task, which shares this record,
                // finds the summary there when it finishes.
                session->performance = std::move(args.performance);
                kept = true;
            }
        }
        // Stopping matters more than the summary: a failed save is logged and shown,
        // and the session still stops.
        auto saved = kept ? assistant::save_ai_scripture_session(*record)
                          : Result<void>(Error::internal(std::string(errors::POISONED_LOCK)));
        if (!saved)
            append_app_log("[ai-scripture] could not save the performance summary: " + saved.error().message);
    }
    // The signal is given once, before the wait. The handler then drops its own reference to the
    // sender, so it does not keep it alive while it polls.
    stop->request_stop();
    stop.reset();
    for (int check = 0; check < STOP_POLL_COUNT; ++check) {
        {
            // The lock is taken anew for each look and released before the sleep. Holding it
            // across the sleep would keep the task from leaving the registry, and the wait would
            // run to its end.
            auto registry = assistant::lock_ai_session_registry();
            if (registry.marked()) return Error::internal(std::string(errors::POISONED_LOCK));
            // The id is compared because another session may start between two looks. When
            // stopping A and finding B active, A has ended and the answer is success.
            if (!registry->active || registry->active->id != id) return Reply::null();
        }
        std::this_thread::sleep_for(STOP_POLL_INTERVAL);
    }
    // Reached after 200 looks and 200 sleeps of 50 ms. The stop request stays in force, so the
    // session can still end later, and a further ai_stop waits for it again.
    return Error::busy(std::string(errors::STILL_FINISHING));
}

// One set of rules for both the early check and the write in ai_session_export, so the two cannot
// disagree about a path. A malformed path, a traversal and a bad name all give the same error.
TextFileRules const& transcript_export_rules() {
    static TextFileRules const rules{.extensions = assistant::EXPORT_EXTENSIONS,
                                     .dot_name_has_extension = false,
                                     .traversal_before_absolute = true,
                                     .invalid_path = errors::invalid_export_path,
                                     .not_absolute = errors::export_path_not_absolute,
                                     .traversal = errors::invalid_export_path,
                                     .invalid_name = errors::invalid_export_path,
                                     .wrong_extension = errors::export_extension_refused};
    return rules;
}

Result<Reply> ai_sessions_list(AppState& state, CommandCall const& call) {
    TRY(call.args<NoArgs>());
    return Reply::of(TRY(assistant::list_saved_sessions(*state.store->shared_db())));
}

Result<Reply> ai_session_get(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<AiSessionIdArgs>());
    return Reply::of(TRY(assistant::load_saved_session(*state.store->shared_db(), args.id)));
}

// The handler does not look at the registry itself: a refusal comes from delete_saved_session and
// is passed on unchanged.
Result<Reply> ai_session_delete(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<AiSessionIdArgs>());
    TRY(assistant::delete_saved_session(*state.store->shared_db(), args.id));
    return Reply::null();
}

// The session's failures come before the path's, whatever the path; the write is the
// file commands' (never the program's own folders, never through a link, atomic).
Result<Reply> ai_session_export(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<AiSessionExportArgs>());
    auto const session = TRY(assistant::load_saved_session(*state.store->shared_db(), args.id));
    TRY(validate_text_file_path(args.path, transcript_export_rules()));
    // The layout is derived from the path, so this has to follow the check that accepted its
    // extension.
    auto const content = assistant::export_content(session, assistant::export_layout_of(args.path));
    auto written =
        write_checked_text_file(args.path, content, transcript_export_rules(), protected_folders_of(state));
    if (!written) {
        // Only a failed write gets the export wording around its message. Other kinds, such as a
        // refused path, go back as they are.
        if (written.error().kind == ErrorKind::Io)
            return Error::io(errors::export_failed(written.error().message));
        return written.error();
    }
    return Reply::null();
}

// Start and stop talk to the network, the feed and the database: off the caller's thread.
constexpr CommandEntry AI_SCRIPTURE_COMMANDS[] = {
    {"ai_session_delete", Mode::Async, ai_session_delete,
     "Deletes a saved listening session; the one listening now is refused.", contract<AiSessionIdArgs>()},
    {"ai_session_export", Mode::Async, ai_session_export,
     "Writes a saved listening session to a .txt, .md or .json file.", contract<AiSessionExportArgs>()},
    {"ai_session_get", Mode::Async, ai_session_get, "Answers one saved listening session in full.",
     contract<AiSessionIdArgs, AiScriptureSavedSession>()},
    {"ai_sessions_list", Mode::Async, ai_sessions_list,
     "Answers the saved listening sessions, newest first, each with a preview.",
     contract<NoArgs, std::vector<AiScriptureSessionSummary>>()},
    {"ai_start", Mode::Async, ai_start,
     "Starts listening: joins the program audio and relays it to the transcription service.",
     contract<AiStartArgs, AiScriptureStatus>()},
    {"ai_status", Mode::Inline, ai_status, "Answers what the live scripture assistant is doing.",
     contract<NoArgs, AiScriptureStatus>()},
    {"ai_stop", Mode::Async, ai_stop, "Stops listening and waits until the session is saved.",
     contract<AiStopArgs>()},
    {"ai_transcript_sync_link", Mode::Async, ai_transcript_sync_link,
     "Answers whether this computer is linked to the dashboard, so that finished sessions can be uploaded.",
     contract<NoArgs, assistant::TranscriptSyncLink>()},
};

}  // namespace

// The table is constant and lives as long as the program, so the span never dangles.
std::span<CommandEntry const> ai_scripture_commands() { return AI_SCRIPTURE_COMMANDS; }

// Asks with kept set to true, since only kept sessions have a database in which an unfinished
// upload is remembered. The sync setting is handed on rather than tested here.
void resume_transcript_uploads(AppState const& state) {
    auto const settings = state.store->live_settings().current();
    assistant::resume_pending_transcript_uploads(*state.executors, transcript_sync_options(state, true),
                                                 settings.transcript_sync_enabled);
}

}  // namespace qv
