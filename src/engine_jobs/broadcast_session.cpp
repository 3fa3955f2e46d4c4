/*
 * Runs one live broadcast: captured frames and optional sound go to one encoding ffmpeg, whose tee
 * output feeds one relay ffmpeg per RTMP destination through a pipe. start checks the request,
 * launches the relays, then the encoder, binds the capture and starts the writer thread that pumps
 * frames. That thread, status and stop share one LiveBroadcast record, held in a slot that admits
 * a single broadcast. stop takes things down in order: capture, writer, sound, encoder, relays.
 * Engine text is masked before it reaches a status or the log.
 */
#include "engine_jobs/broadcast_session.hpp"

#include <algorithm>
#include <map>
#include <thread>

#include "capture/frame_channel.hpp"
#include "engine_jobs/broadcast_errors.hpp"
#include "engine_jobs/capture_binding.hpp"
#include "engine_jobs/frame_pump.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "events/app_log.hpp"
#include "media_engine/encoder_choice.hpp"
#include "media_engine/engine_options.hpp"
#include "media_engine/engine_process.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

// One enabled destination as status reports it. start fills it before the record is shared and
// nothing changes it afterwards, so status_of reads it without a lock.
struct BroadcastDestination {
    std::string id;
    std::string label;
    bool ndi = false;
    std::optional<std::string> shown_url;  // masked
    bool audio_attached = false;
    std::optional<std::size_t> tee_index;  // its entry in the tee list
};

// The state of one broadcast, held by shared_ptr so that status or follow_capture_source can
// finish with it while stop takes it out of the slot. The size, the destinations and the secrets
// are settled before the slot gets the record and are only read later.
struct LiveBroadcast {
    std::uint32_t width = 0, height = 0, fps = 0;
    std::uint64_t started_ms = 0;
    std::vector<BroadcastDestination> destinations;
    // Every key and publish address, with what is shown in their place.
    std::vector<SecretText> secrets;
    std::optional<ProgramAudioLease> audio;
    // The writer's look at when the engine opened the sound: set before the writer starts,
    // since the lease itself goes with the stop while the writer may still wait on it.
    std::shared_ptr<ConsumerArrival const> sound_arrival;
    std::shared_ptr<EngineErrorBuffer> errors;
    // The writer thread's until it has ended; then the stop's.
    std::optional<EngineProcess> engine;
    // One per RTMP destination, by tee index: each copies its pipe of the tee to its server.
    std::vector<EngineProcess> relays;
    std::vector<std::string> relay_hosts;  // their connect URLs, as their errors begin
    CaptureBinding capture;

    std::atomic<std::uint64_t> frames_written{0};
    std::atomic<std::uint64_t> bytes_written{0};
    std::atomic<std::uint64_t> frames_dropped{0};
    std::atomic<bool> stopping{false};
    // Guards error, set by the writer, and failed_slaves, filled in by status_of itself; asking
    // for the status can therefore change the record.
    mutable std::mutex error_mutex;
    std::optional<std::string> error;                  // the whole broadcast's
    std::map<std::size_t, std::string> failed_slaves;  // by tee index, once seen

    std::thread writer;
};

namespace {

// Zero, because a kill is reached after a wait has run out or when the start has failed, so no
// further time is granted.
constexpr std::chrono::milliseconds ENGINE_KILL_GRACE{0};
// The writer can notice a closed pipe a moment before the engine has exited; this is how long it
// waits to learn the exit code.
constexpr std::chrono::milliseconds EXIT_LOOK{200};
constexpr std::string_view SLAVE_FAILED = "Slave muxer #";
// A key frame every two seconds: what streaming platforms ask for, and a viewer who joins
// late waits no longer than that for a picture.
constexpr char const* KEY_FRAME_EVERY = "expr:gte(t,n_forced*2)";

// The first descriptor of the encoding engine that feeds a relay (0-2 are its standard ones).
constexpr int FIRST_RELAY_FD = 3;
// The relay's descriptor that carries its preset.
constexpr int RELAY_OPTIONS_FD = 3;

// Why a destination's relay ended: the last line of its error output, without the address
// that the engine puts in front ("rtmp://host:1935: Connection refused"); none when it said
// nothing.
std::optional<std::string> relay_reason(LiveBroadcast const& live, std::size_t index) {
    // index comes from a number in the engine's error text, so it may name no relay. The reason
    // then falls back to what the tee wrote.
    if (index >= live.relays.size()) return std::nullopt;
    auto tail = live.relays[index].error_tail();
    if (!tail) return std::nullopt;
    auto line = tail->substr(tail->rfind('\n') == std::string::npos ? 0 : tail->rfind('\n') + 1);
    auto const prefix = live.relay_hosts[index] + ": ";
    if (line.starts_with(prefix) && line.size() > prefix.size()) line.erase(0, prefix.size());
    return hide_secrets(line, live.secrets);
}

std::string engine_suffix(LiveBroadcast const& live) {
    return hide_secrets(engine_error_suffix(*live.errors), live.secrets);
}

void set_error(LiveBroadcast& live, std::string text) {
    std::lock_guard lock(live.error_mutex);
    if (!live.error) live.error = std::move(text);
}

void writer_loop(LiveBroadcast& live) {
    name_current_thread("stream-writer");
    // Blocks until the pumping ends. The code below takes true to mean that the capture stopped
    // giving frames, and false that the engine no longer took them, which is why the exit code is
    // asked for in the second case alone.
    bool const capture_ended = pump_frames_paced({.engine = *live.engine,
                                                  .frame_mutex = live.capture.frame_mutex,
                                                  .frames = live.capture.frames,
                                                  .width = live.width,
                                                  .height = live.height,
                                                  .fps = live.fps,
                                                  .frames_written = live.frames_written,
                                                  .bytes_written = live.bytes_written,
                                                  .frames_dropped = live.frames_dropped,
                                                  .sound = live.sound_arrival});
    if (auto const dropped = live.frames_dropped.load(); dropped > 0) {
        append_app_log("Broadcast: " + std::to_string(dropped) + " captured frames were not sent (" +
                       std::to_string(live.frames_written.load()) + " sent)");
    }
    // stop sets stopping before it releases the capture, so an end that was asked for is not
    // recorded as an error.
    if (live.stopping.load()) return;
    if (capture_ended) {
        set_error(live, broadcast_errors::writer_stopped());
        return;
    }
    auto exit = live.engine->wait(EXIT_LOOK);
    // Still running after the short wait: the pump ended while the engine lives, so the message
    // names the writer and not the engine. Exit code 0 counts as a failure too, because nobody
    // asked the encoder to finish.
    if (!exit) {
        set_error(live, broadcast_errors::writer_stopped());
    } else if (exit->code == 0 && exit->signal == 0) {
        set_error(live, broadcast_errors::engine_stopped_unexpectedly());
    } else {
        set_error(live, broadcast_errors::engine_exited(describe_engine_exit(*exit), engine_suffix(live)));
    }
}

BroadcastStatus status_of(LiveBroadcast& live) {
    BroadcastStatus status{.active = true,
                           .capture_session_id = std::nullopt,
                           .width = live.width,
                           .height = live.height,
                           .fps = live.fps,
                           .started_ms = live.started_ms,
                           .destinations = {}};
    {
        std::lock_guard state(live.capture.state_mutex);
        if (!live.capture.lease.session_id.empty()) status.capture_session_id = live.capture.lease.session_id;
    }
    std::lock_guard lock(live.error_mutex);
    // The engine's error buffer is read again on each call and indexes already in failed_slaves
    // are passed over, so each destination keeps the first reason found for it.
    for (auto& [index, reason] : failed_tee_slaves(live.errors->copy())) {
        if (live.failed_slaves.contains(index)) continue;
        // The tee sees only its broken pipe; the relay knows what the server did.
        auto const relayed = relay_reason(live, index);
        live.failed_slaves.emplace(index, relayed ? *relayed : hide_secrets(reason, live.secrets));
    }
    for (auto const& dest : live.destinations) {
        std::optional<std::string> error = live.error;
        // An error of the whole broadcast outranks one destination's. Without it, a slave failure
        // marks its own entry and leaves the others active.
        if (!error && dest.tee_index) {
            if (auto failed = live.failed_slaves.find(*dest.tee_index); failed != live.failed_slaves.end()) {
                error = broadcast_errors::destination_failed(failed->second);
            }
        }
        // One encoder feeds all destinations, so frames and bytes are the broadcast's totals, the
        // same numbers in each entry.
        status.destinations.push_back({.id = dest.id,
                                       .label = dest.label,
                                       .active = !error,
                                       .url = dest.shown_url,
                                       .frames = live.frames_written.load(),
                                       .bytes = live.bytes_written.load(),
                                       .error = error,
                                       .audio_attached = dest.audio_attached});
    }
    return status;
}

}  // namespace

json::TypeOps const& json_ops(json::Tag<StreamDest>) {
    // The quoted names are the JSON keys, so renaming a member leaves the format unchanged. A
    // destination that leaves out mode, enabled and audio comes in with mode "rtmp", enabled, and
    // audio false.
    static json::TypeOps const ops = json::record<StreamDest>(
        "StreamDest", {
                          json::field("id", &StreamDest::id),
                          json::field("label", &StreamDest::label),
                          json::field("mode", &StreamDest::mode).or_default(std::string("rtmp")),
                          json::field("url", &StreamDest::url),
                          json::field("streamKey", &StreamDest::stream_key).none_by_default(),
                          json::field("enabled", &StreamDest::enabled).or_default(true),
                          json::field("audio", &StreamDest::audio).or_default(false),
                      });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<BroadcastRequest>) {
    static json::TypeOps const ops = json::record<BroadcastRequest>(
        "StreamRtmpStartArgs", {
                                   json::field("destinations", &BroadcastRequest::destinations),
                                   json::field("width", &BroadcastRequest::width),
                                   json::field("height", &BroadcastRequest::height),
                                   json::field("fps", &BroadcastRequest::fps),
                                   json::field("audioDevice", &BroadcastRequest::audio_device),
                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<BroadcastDestinationStatus>) {
    static json::TypeOps const ops = json::record<BroadcastDestinationStatus>(
        "BroadcastDestinationStatus",
        {
            json::field("id", &BroadcastDestinationStatus::id),
            json::field("label", &BroadcastDestinationStatus::label),
            json::field("active", &BroadcastDestinationStatus::active),
            json::field("url", &BroadcastDestinationStatus::url),
            json::field("frames", &BroadcastDestinationStatus::frames),
            json::field("bytes", &BroadcastDestinationStatus::bytes),
            json::field("error", &BroadcastDestinationStatus::error),
            json::field("audioAttached", &BroadcastDestinationStatus::audio_attached),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<BroadcastStatus>) {
    static json::TypeOps const ops = json::record<BroadcastStatus>(
        "BroadcastStatus", {
                               json::field("active", &BroadcastStatus::active),
                               json::field("captureSessionId", &BroadcastStatus::capture_session_id),
                               json::field("width", &BroadcastStatus::width),
                               json::field("height", &BroadcastStatus::height),
                               json::field("fps", &BroadcastStatus::fps),
                               json::field("startedMs", &BroadcastStatus::started_ms),
                               json::field("destinations", &BroadcastStatus::destinations),
                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<NdiStatus>) {
    static json::TypeOps const ops =
        json::record<NdiStatus>("NdiStatus", {
                                                 json::field("supported", &NdiStatus::supported),
                                                 json::field("reason", &NdiStatus::reason),
                                                 json::field("compiled", &NdiStatus::compiled),
                                                 json::field("runtimePresent", &NdiStatus::runtime_present),
                                                 json::field("runtimePath", &NdiStatus::runtime_path),
                                             });
    return ops;
}

NdiStatus ndi_status() { return {.reason = broadcast_errors::ndi_reason()}; }

std::vector<std::string> build_broadcast_args(std::uint32_t width, std::uint32_t height, std::uint32_t fps,
                                              std::string const& encoder, std::size_t destinations,
                                              std::optional<std::string> const& audio_input) {
    // ffmpeg applies options to the next file named, so format, size and rate must stand before
    // "-i pipe:0": raw NV12 frames carry no header that could tell them.
    std::vector<std::string> args{"-y",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-nostdin",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  "nv12",
                                  "-s",
                                  std::to_string(width) + "x" + std::to_string(height),
                                  "-r",
                                  std::to_string(fps),
                                  "-i",
                                  "pipe:0"};
    if (audio_input) {
        // This becomes input 1 and the frame pipe is input 0; the -map entries below depend on
        // that order.
        args.insert(args.end(), {"-f", "aac", "-i", *audio_input});
    } else {
        args.push_back("-an");
    }
    // 2 * fps is two seconds counted in frames, 60 at 30 fps, matching KEY_FRAME_EVERY.
    for (auto& item : build_encoder_args(encoder, 2 * fps)) args.push_back(std::move(item));
    // The tee output has no header of its own to put the encoder's parameters in, so the
    // encoder must hand them over for each FLV slave's header.
    args.insert(args.end(), {"-force_key_frames", KEY_FRAME_EVERY, "-flags:v", "+global_header"});
    if (audio_input) {
        // ADTS framing in, FLV's own AAC framing out, converted once before the tee.
        args.insert(args.end(),
                    {"-c:a", "copy", "-bsf:a", "aac_adtstoasc", "-map", "0:v:0", "-map", "1:a:0"});
    } else {
        args.insert(args.end(), {"-map", "0:v:0"});
    }
    // Per-slave options go inside each entry: options before "-f tee" reach the tee
    // muxer, not its slaves. The entries name descriptors only: no text of the operator's
    // reaches the list, whose syntax gives meaning to ', \\, |, [ and ].
    std::string list;
    for (std::size_t index = 0; index < destinations; ++index) {
        if (!list.empty()) list += "|";
        // Two destinations give pipe:3 and pipe:4, joined by a bar. onfail=ignore lets the tee go
        // on when one pipe breaks, and f=flv is needed because a pipe has no file extension to
        // tell the format.
        list += "[f=flv:onfail=ignore:flvflags=no_duration_filesize]pipe:" +
                std::to_string(FIRST_RELAY_FD + static_cast<int>(index));
    }
    args.insert(args.end(), {"-f", "tee", list});
    return args;
}

std::vector<std::string> build_relay_args(std::string const& connect_url) {
    // A second of looking at the stream is plenty: its header names both streams, and the
    // encoder hands its parameters over in that header.
    std::vector<std::string> args{"-y",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-nostdin",
                                  "-analyzeduration",
                                  "1000000",
                                  "-f",
                                  "flv",
                                  "-i",
                                  "pipe:0",
                                  "-map",
                                  "0",
                                  "-c",
                                  "copy",
                                  "-f",
                                  "flv",
                                  "-flvflags",
                                  "no_duration_filesize"};
    // The options reach the relay through descriptor 3 and not as plain arguments, so their
    // content does not stand on its command line; the connect URL does.
    for (auto& item : engine_options_args(RELAY_OPTIONS_FD)) args.push_back(std::move(item));
    args.push_back(connect_url);
    return args;
}

// Reads messages such as "Slave muxer #1 failed: Broken pipe, continuing with 1/2 slaves." and
// returns index 1 with "Broken pipe". An index can appear more than once; status_of keeps the
// first.
std::vector<std::pair<std::size_t, std::string>> failed_tee_slaves(std::string_view error_output) {
    std::vector<std::pair<std::size_t, std::string>> failed;
    for (auto at = error_output.find(SLAVE_FAILED); at != std::string_view::npos;
         at = error_output.find(SLAVE_FAILED, at + 1)) {
        auto rest = error_output.substr(at + SLAVE_FAILED.size());
        std::size_t index = 0, digits = 0;
        // Six digits at most, so index cannot overflow. A seventh digit fails the " failed: " test
        // and the entry is skipped.
        while (digits < rest.size() && digits < 6 && rest[digits] >= '0' && rest[digits] <= '9') {
            index = index * 10 + static_cast<std::size_t>(rest[digits] - '0');
            ++digits;
        }
        if (digits == 0 || !rest.substr(digits).starts_with(" failed: ")) continue;
        rest = rest.substr(digits + 9);
        // find gives npos for a missing mark and npos is the largest value, so min picks whichever
        // mark exists; with neither, substr runs to the end.
        auto const end = std::min(rest.find(", continuing with"), rest.find('\n'));
        failed.emplace_back(index, std::string(rest.substr(0, end)));
    }
    return failed;
}

BroadcastRegistry::BroadcastRegistry(std::shared_ptr<CaptureRegistry> captures, CaptureWindowHooks hooks,
                                     std::shared_ptr<CaptureWindowUsers> capture_window)
    : m_captures(std::move(captures)),
      m_hooks(std::move(hooks)),
      m_capture_window(std::move(capture_window)) {}

BroadcastRegistry::~BroadcastRegistry() {
    // The writer thread uses the record by reference, and a joinable std::thread must not be
    // destroyed, so a live broadcast is stopped and joined first. There is no caller left to
    // receive the result.
    if (live()) (void)stop();
}

bool BroadcastRegistry::live() const { return m_slot.held(); }

Result<BroadcastStatus> BroadcastRegistry::start(BroadcastRequest request) {
    // Kept until this function returns, so a second start arriving during the slow launch is told
    // busy and cannot launch engines of its own.
    auto const reservation = m_slot.reserve();
    if (!reservation) return Error::busy(broadcast_errors::already_live());

    std::vector<StreamDest const*> enabled;
    for (auto const& dest : request.destinations) {
        if (dest.enabled) enabled.push_back(&dest);
    }
    if (enabled.empty()) return Error::invalid(broadcast_errors::no_enabled_destinations());
    bool const any_rtmp =
        std::ranges::any_of(enabled, [](StreamDest const* dest) { return dest->mode != NDI_MODE; });
    bool const any_ndi =
        std::ranges::any_of(enabled, [](StreamDest const* dest) { return dest->mode == NDI_MODE; });
    // A missing engine is reported before the NDI refusal. One enabled NDI destination refuses the
    // whole start, which is why the loop below can treat the rest as RTMP.
    if (any_rtmp && !locate_media_engine()) return Error::io(broadcast_errors::engine_unavailable());
    if (any_ndi) return Error::invalid(broadcast_errors::ndi_unavailable());

    auto live = std::make_shared<LiveBroadcast>();
    std::vector<std::string> addresses;
    for (auto const* dest : enabled) {
        std::optional<std::string_view> key;
        if (dest->stream_key) key = *dest->stream_key;
        // Each enabled destination is checked before anything is launched, so a bad address leaves
        // no process behind.
        TRY(check_rtmp_parts(dest->label, dest->url, key));
        auto address = build_rtmp_url(dest->url, key);
        if (address.size() < RTMP_SCHEME.size() || !address.starts_with(RTMP_SCHEME)) {
            return Error::invalid(broadcast_errors::non_rtmp_url(dest->label, rtmp_server_part(dest->url)));
        }
        for (auto& secret : rtmp_secrets(dest->url, key)) live->secrets.push_back(std::move(secret));
        // addresses.size() before the push below is this destination's index: 0 for the first, 1
        // for the second. The relays are launched in the same order.
        live->destinations.push_back({.id = dest->id,
                                      .label = dest->label,
                                      .ndi = false,
                                      .shown_url = masked_rtmp_url(dest->url, key),
                                      .audio_attached = false,
                                      .tee_index = addresses.size()});
        addresses.push_back(std::move(address));
    }
    // Longest first, so a whole address is shown masked before a key inside it is.
    std::ranges::stable_sort(live->secrets, std::ranges::greater{},
                             [](SecretText const& secret) { return secret.secret.size(); });

    std::string audio_label = "off";
    // A device name of nothing but white space means no sound, like a missing one. A failed feed
    // ends the start with its own error instead of going live silent.
    if (request.audio_device && request.audio_device->find_first_not_of(" \t\r\n\v\f") != std::string::npos) {
        live->audio.emplace(TRY(ensure_program_audio_feed(*request.audio_device, AudioStream::Aac)));
        audio_label = *request.audio_device;
        for (auto& dest : live->destinations) dest.audio_attached = true;
        live->sound_arrival = live->audio->arrival();
    }
    live->width = std::max<std::uint32_t>(request.width, 1);
    live->height = std::max<std::uint32_t>(request.height, 1);
    live->fps = std::clamp<std::uint32_t>(request.fps, 1, 60);

    auto const encoder = selected_h264_encoder();
    std::optional<std::string> audio_input;
    if (live->audio) audio_input = live->audio->engine_input();
    // Whatever the cause, the result is an Io error with the secrets masked. An Io message is
    // passed on without further wording; another kind is wrapped in the could-not-start sentence.
    auto const failed_to_start = [&live](Error const& error) {
        auto const reason = hide_secrets(error.message, live->secrets);
        if (error.kind == ErrorKind::Io) return Error::io(reason);
        return Error::io(broadcast_errors::could_not_start(reason));
    };
    // The relays first: each waits on its pipe until the encoding engine writes the stream.
    std::vector<int> relay_inputs;
    for (auto const& address : addresses) {
        auto const target = rtmp_publish_target(address);
        // The pipe end in options must stay open until launch has handed it to the relay, where it
        // has to arrive as descriptor RELAY_OPTIONS_FD; options therefore lives to the end of this
        // round.
        auto options = engine_options_pipe(target.options);
        if (!options) return failed_to_start(options.error());
        auto relay = EngineProcess::launch(
            {media_engine_path(FFMPEG), build_relay_args(target.connect_url), {options->get()}});
        if (!relay) return failed_to_start(relay.error());
        // Order is the contract here: input i becomes descriptor 3 + i of the encoder, which the
        // tee list names for destination i.
        relay_inputs.push_back(relay->input_fd());
        live->relays.push_back(std::move(*relay));
        live->relay_hosts.push_back(target.connect_url);
    }
    auto engine = EngineProcess::launch(
        {media_engine_path(FFMPEG),
         build_broadcast_args(live->width, live->height, live->fps, encoder, addresses.size(), audio_input),
         relay_inputs});
    // The relays' inputs belong to the encoding engine alone now, so a relay sees the end of
    // its stream when that engine ends.
    for (auto& relay : live->relays) relay.close_input();
    if (!engine) return failed_to_start(engine.error());
    // The buffer is shared, so status_of can read it while the writer thread owns the engine.
    live->errors = engine->errors();
    live->engine.emplace(std::move(*engine));

    CaptureJob const job = capture_job(*live);
    if (auto bound = bind_capture(live->capture, job); !bound) {
        live->engine->stop(ENGINE_KILL_GRACE);
        return bound.error();
    }
    append_app_log("Broadcast started (encoder: " + encoder + "; " + std::to_string(live->width) + "x" +
                   std::to_string(live->height) + " @ " + std::to_string(live->fps) + "fps; " +
                   std::to_string(enabled.size()) + " destination(s); audio: " + audio_label +
                   "; source: " + live->capture.source_label + ")");
    live->started_ms = unix_now_ms();
    // The thread holds a plain reference and does not keep the record alive; the slot does, and
    // stop joins the thread before letting go of it.
    LiveBroadcast& record = *live;
    try {
        live->writer = std::thread([&record] { writer_loop(record); });
    } catch (std::system_error const& error) {
        // Nothing may be left behind: the engine, the capture and the audio go with the start.
        release_capture(live->capture, job, true);
        live->engine->stop(ENGINE_KILL_GRACE);
        return Error::io(error.what());
    }
    // Published after the thread exists, so status and stop never meet a record whose writer has
    // not been started.
    m_slot.put(live);
    emit_capture_active();
    return status_of(*live);
}

BroadcastStatus BroadcastRegistry::status() const {
    auto const live = m_slot.peek();
    if (!live) return {};
    return status_of(*live);
}

Result<void> BroadcastRegistry::stop() {
    // Taking the record out first makes a second stop get the not-live error and lets one caller
    // own the shutdown. The slot stays empty even when this function returns an error.
    auto const live = m_slot.take();
    if (!live) return Error::not_found(broadcast_errors::not_live());
    live->stopping = true;
    CaptureJob const job = capture_job(*live);
    // Frames stop; the writer ends and closes the engine's input.
    release_capture(live->capture, job, true);
    emit_capture_active();
    // From here on the engine belongs to this thread. Waiting on it before the join would have two
    // threads using it.
    if (live->writer.joinable()) live->writer.join();
    // The audio input ends with its lease, so the engine sees the end of both inputs.
    live->audio.reset();
    std::optional<std::string> error;
    // One deadline covers the encoder and the relays together, so stopping many destinations does
    // not add up their waits.
    auto const deadline = std::chrono::steady_clock::now() + BROADCAST_FINISH_LIMIT;
    auto exit = live->engine->wait(BROADCAST_FINISH_LIMIT);
    if (!exit) {
        live->engine->stop(ENGINE_KILL_GRACE);
        error = broadcast_errors::did_not_stop();
    } else if (exit->code != 0 || exit->signal != 0) {
        error = broadcast_errors::engine_exited(describe_engine_exit(*exit), engine_suffix(*live));
    }
    // The relays finish their streams once the encoding engine has closed their pipes; one
    // whose server failed has ended already, which its card has shown.
    for (auto& relay : live->relays) {
        // Negative once the deadline has passed; it is raised to zero, so a relay is still asked
        // whether it has ended before it is killed.
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!relay.wait(std::max(left, std::chrono::milliseconds(0)))) relay.stop(ENGINE_KILL_GRACE);
    }
    // Only the encoder's ending decides the result; a relay that had to be killed does not turn it
    // into an error.
    if (!error) {
        append_app_log("Streaming stopped");
        return {};
    }
    append_app_log("Streaming stopped with errors: " + *error);
    return Error::io(*error);
}

Result<void> BroadcastRegistry::follow_capture_source(bool output_visible) {
    auto const live = m_slot.peek();
    if (!live) return {};
    return move_capture(live->capture, capture_job(*live), output_visible);
}

// Carries the live size and rate, so a capture moved to another source still matches the arguments
// the encoder was started with. Both shared pointers are dereferenced and must not be null.
CaptureJob BroadcastRegistry::capture_job(LiveBroadcast const& live) const {
    return {.captures = *m_captures,
            .hooks = m_hooks,
            .users = *m_capture_window,
            .name = "Broadcast",
            .width = live.width,
            .height = live.height,
            .fps = live.fps};
}

void BroadcastRegistry::emit_capture_active() const {
    // The hook is optional. It reports whether the capture window has any user at all, so it can
    // still say true after this broadcast has stopped.
    if (!m_hooks.publish_capture_active) return;
    m_hooks.publish_capture_active(m_capture_window->count() > 0);
}

}  // namespace qv
