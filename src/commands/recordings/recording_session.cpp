/*
 * Records one video at a time: captured frames and an optional audio feed go to an FFmpeg process
 * that writes a temporary MP4. start reserves the slot, launches the engine, binds the capture,
 * starts the writer thread and then puts the record in the slot. stop and abort both go through
 * take, which empties the slot, ends the inputs and joins the writer, so that the engine is the
 * caller's from then on. stop keeps the file under a final or an incomplete name, while abort
 * deletes it. A shared count of users decides when the hidden capture window is shown and hidden.
 */
#include "commands/recordings/recording_session.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "capture/frame_channel.hpp"
#include "commands/program_audio/program_audio_feed.hpp"
#include "commands/recordings/capture_binding.hpp"
#include "commands/recordings/frame_pump.hpp"
#include "commands/recordings/recording_errors.hpp"
#include "events/app_log.hpp"
#include "media_engine/encoder_choice.hpp"
#include "media_engine/engine_process.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

// Everything one recording owns. The plain fields are filled in by start before the writer thread
// exists, so status can read them without a lock; what changes later is atomic or guarded by
// error_mutex.
struct ActiveRecording {
    std::uint32_t width = 0, height = 0, fps = 0;
    std::uint64_t started_ms = 0;
    // Kept apart from `audio` because take drops that lease while a status call may still hold the
    // record.
    bool audio_attached = false;
    std::filesystem::path folder;
    // The engine writes here; the file gets final_name when stop finds that the engine ended well.
    std::filesystem::path temp_path;
    std::string final_name;
    std::optional<ProgramAudioLease> audio;
    // Shared with the engine process, so the writer and stop can quote its error output in their
    // messages.
    std::shared_ptr<EngineErrorBuffer> errors;
    // The writer thread's until it has ended; then the stop's.
    std::optional<EngineProcess> engine;

    // The writer gets the frames together with their frame_mutex, because follow_capture_source
    // can move the binding to another window while frames are being pumped.
    CaptureBinding capture;

    // Counted by the writer while status calls read them from other threads.
    std::atomic<std::uint64_t> frames_written{0};
    std::atomic<std::uint64_t> bytes_written{0};
    // Mutable because status_of locks it through a const record.
    mutable std::mutex error_mutex;
    std::optional<std::string> error;

    // Must be joined before the record is destroyed: destroying a std::thread that is still
    // joinable terminates the program. take does this.
    std::thread writer;
};

namespace {

// For an engine whose output is being discarded or that has already used up its time to finish: it
// gets no further wait.
constexpr std::chrono::milliseconds ENGINE_KILL_GRACE{0};
constexpr int MAX_NAME_ATTEMPTS = 100;

// Local time as 15 characters, date, hyphen and time, which fits the buffer with its terminator.
// localtime_r fills the caller's struct, so threads do not share a result. Two calls in one second
// give the same text, which is why saving goes through rename_unique.
std::string local_stamp() {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

// Builds the FFmpeg command line, where order matters: options before an `-i` describe that input,
// and those after the last input describe the output. The record's size, rate, audio lease and
// temp_path must be set before this is called.
std::vector<std::string> engine_arguments(ActiveRecording const& rec, std::string const& encoder) {
    // Raw video has no header, so format, size and rate here must match the bytes piped in. One
    // NV12 frame takes width x height x 3/2 bytes: 1280x720 gives 1,382,400. `-y` lets the engine
    // overwrite a temporary file left from before.
    std::vector<std::string> args{"-y",        "-hide_banner",
                                  "-loglevel", "error",
                                  "-f",        "rawvideo",
                                  "-vcodec",   "rawvideo",
                                  "-pix_fmt",  "nv12",
                                  "-s",        std::to_string(rec.width) + "x" + std::to_string(rec.height),
                                  "-r",        std::to_string(rec.fps),
                                  "-i",        "pipe:0"};
    // The audio becomes input 1, after the video pipe as input 0; the `-map` options below rely on
    // that order.
    if (rec.audio) {
        for (char const* item : {"-f", "aac", "-i"}) args.push_back(item);
        args.push_back(rec.audio->engine_input());
    }
    // Two seconds' worth of frames is passed: 60 at 30 fps.
    for (auto& item : build_encoder_args(encoder, 2 * rec.fps)) args.push_back(std::move(item));
    // A key frame every second whatever the encoder: each starts a fragment, so an engine
    // that dies loses at most about a second and the encoder's look-ahead.
    for (char const* item : {"-force_key_frames", "expr:gte(t,n_forced)"}) args.push_back(item);
    // Once one `-map` is given FFmpeg stops choosing streams itself, so both video and audio are
    // named.
    if (rec.audio) {
        // ADTS framing in, MP4's own AAC framing out.
        for (char const* item :
             {"-map", "0:v:0", "-map", "1:a:0", "-c:a", "copy", "-bsf:a", "aac_adtstoasc"}) {
            args.push_back(item);
        }
    } else {
        args.push_back("-an");
    }
    // Fragmented: whatever ends the engine, the file written so far plays.
    // Each fragment goes to the disk when it is complete, not when the output buffer fills.
    for (char const* item :
         {"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1", "-f", "mp4"}) {
        args.push_back(item);
    }
    args.push_back(rec.temp_path.string());
    return args;
}

// The first error wins: it is the likely cause, and later ones would hide it.
void set_error(ActiveRecording& rec, std::string text) {
    std::lock_guard lock(rec.error_mutex);
    if (!rec.error) rec.error = std::move(text);
}

// Runs on the writer thread when the pump ends badly. A broken pipe can be noticed before the
// process has exited, so it gets 200 ms to do so; then the message can give the exit, otherwise it
// says that the engine stopped reading.
void engine_failed(ActiveRecording& rec) {
    auto exit = rec.engine->wait(std::chrono::milliseconds(200));
    std::string const how = exit ? describe_engine_exit(*exit) : std::string("it stopped reading");
    set_error(rec, recording_errors::engine_stopped(how, engine_error_suffix(*rec.errors)));
}

// Body of the writer thread. It returns when the pump does, and a failure is left in the record
// for status to show; the recording stays in its slot until stop or abort takes it.
void writer_loop(ActiveRecording& rec) {
    name_current_thread("recording-writer");
    bool const ended_cleanly = pump_frames_paced({.engine = *rec.engine,
                                                  .frame_mutex = rec.capture.frame_mutex,
                                                  .frames = rec.capture.frames,
                                                  .width = rec.width,
                                                  .height = rec.height,
                                                  .fps = rec.fps,
                                                  .frames_written = rec.frames_written,
                                                  .bytes_written = rec.bytes_written});
    if (!ended_cleanly) engine_failed(rec);
}

// A snapshot for the console. The two counters are loaded one after the other, so they may be a
// frame apart; the error is copied under its lock.
RecordingStatus status_of(ActiveRecording const& rec) {
    RecordingStatus status{.active = true,
                           .width = rec.width,
                           .height = rec.height,
                           .fps = rec.fps,
                           .frames_written = rec.frames_written.load(),
                           .bytes_written = rec.bytes_written.load(),
                           .started_ms = rec.started_ms,
                           .error = std::nullopt,
                           .audio_attached = rec.audio_attached};
    std::lock_guard lock(rec.error_mutex);
    status.error = rec.error;
    return status;
}

// Moves `from` to `name`, or to "name-2", "name-3", … when that is taken: an earlier
// recording of the same second is never replaced. Answers the name used.
Result<std::string> rename_unique(std::filesystem::path const& folder, std::filesystem::path const& from,
                                  std::string const& name) {
    // Split so that the number goes before the extension: "a.mp4" becomes "a-2.mp4" on the second
    // attempt and "a-100.mp4" on the last.
    auto const stem = std::filesystem::path(name).stem().string();
    auto const ext = std::filesystem::path(name).extension().string();
    for (int attempt = 1; attempt <= MAX_NAME_ATTEMPTS; ++attempt) {
        std::string const candidate = attempt == 1 ? name : stem + "-" + std::to_string(attempt) + ext;
        auto const to = folder / candidate;
        // RENAME_NOREPLACE makes the check and the move one step in the kernel. Testing for the
        // file first would leave a gap in which another could appear and be overwritten.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return candidate;
        // Just a taken name is worth another attempt; any other failure would repeat under the
        // next name too.
        if (errno != EEXIST) return Error::io(std::strerror(errno));
    }
    return Error::io(recording_errors::name_taken());
}

// "a.mp4" becomes "a-incomplete.mp4"; if that is taken, rename_unique goes on to
// "a-incomplete-2.mp4".
std::string incomplete_name(std::string const& final_name) {
    auto const path = std::filesystem::path(final_name);
    return path.stem().string() + "-incomplete" + path.extension().string();
}

}  // namespace

// The keys are what the console reads, so renaming a C++ member must leave them as they are. The
// static table is built once, on first use.
json::TypeOps const& json_ops(json::Tag<RecordingStatus>) {
    static json::TypeOps const ops = json::record<RecordingStatus>(
        "RecordingStatus", {
                               json::field("active", &RecordingStatus::active),
                               json::field("width", &RecordingStatus::width),
                               json::field("height", &RecordingStatus::height),
                               json::field("fps", &RecordingStatus::fps),
                               json::field("framesWritten", &RecordingStatus::frames_written),
                               json::field("bytesWritten", &RecordingStatus::bytes_written),
                               json::field("startedMs", &RecordingStatus::started_ms),
                               json::field("error", &RecordingStatus::error),
                               json::field("audioAttached", &RecordingStatus::audio_attached),
                           });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<RecordingRequest>) {
    static json::TypeOps const ops = json::record<RecordingRequest>(
        "RecordingStartArgs", {
                                  json::field("width", &RecordingRequest::width),
                                  json::field("height", &RecordingRequest::height),
                                  json::field("fps", &RecordingRequest::fps),
                                  json::field("audioDevice", &RecordingRequest::audio_device),
                              });
    return ops;
}

// Counts one more user of the hidden capture window and shows it for the first. The lock is held
// across show_capture, so a release at the same moment cannot hide the window between the count
// and the showing.
Result<void> CaptureWindowUsers::bind(CaptureWindowHooks const& hooks) {
    std::lock_guard lock(m_mutex);
    // fetch_add answers the count before the addition: above 0 means that an earlier user has
    // already had the window shown.
    if (m_users.fetch_add(1) > 0) return {};
    Result<void> shown = Error::not_found(recording_errors::no_capture_window());
    if (hooks.show_capture) shown = hooks.show_capture();
    if (!shown) {
        // A failed bind leaves no user behind, so the next one tries to show the window again and
        // the caller owes no release.
        m_users.fetch_sub(1);
        return shown.error();
    }
    return {};
}

// Undoes one successful bind; the last user out hides the window. With a count of 0 nothing
// happens, so the count cannot wrap below zero.
void CaptureWindowUsers::release(CaptureWindowHooks const& hooks) {
    std::lock_guard lock(m_mutex);
    auto users = m_users.load();
    if (users == 0) return;
    m_users.store(users - 1);
    if (users == 1 && hooks.hide_capture) hooks.hide_capture();
}

// Prefers the live output when it is visible, which adds no user. Otherwise the hidden window is
// bound, and the caller must later match that with a release.
Result<std::string> choose_capture_source(CaptureWindowHooks const& hooks, CaptureWindowUsers& users) {
    if (hooks.output_visible && hooks.output_visible()) return std::string(OUTPUT_WINDOW);
    TRY(users.bind(hooks));
    return std::string(CAPTURE_WINDOW);
}

RecordingRegistry::RecordingRegistry(std::shared_ptr<CaptureRegistry> captures, CaptureWindowHooks hooks,
                                     std::filesystem::path data_dir)
    : m_captures(std::move(captures)), m_hooks(std::move(hooks)), m_data_dir(std::move(data_dir)) {}

// A recording still running is finished and saved, and its writer joined. There is nobody left to
// tell about a failure, so the result is dropped.
RecordingRegistry::~RecordingRegistry() {
    if (recording()) (void)stop();
}

bool RecordingRegistry::recording() const { return m_slot.held(); }

// Each step that can fail comes before the record is put in the slot, so a failed start leaves no
// recording that status or stop could find.
Result<RecordingStatus> RecordingRegistry::start(RecordingRequest request) {
    auto const reservation = m_slot.reserve();
    if (!reservation) return Error::busy(recording_errors::already_in_progress());

    if (!locate_media_engine()) return Error::io(recording_errors::engine_unavailable());
    auto rec = std::make_shared<ActiveRecording>();
    std::string audio_label = "off";
    if (request.audio_device) {
        auto const& device = *request.audio_device;
        // A device name of nothing but white space counts as no audio, and the log then says
        // "off".
        if (device.find_first_not_of(" \t\r\n") != std::string::npos) {
            rec->audio.emplace(TRY(ensure_program_audio_feed(device, AudioStream::Aac)));
            audio_label = device;
        }
    }
    rec->audio_attached = rec->audio.has_value();
    // Out-of-range requests are adjusted, not refused: a width of 0 becomes 1, 0 fps becomes 1 and
    // 120 fps becomes 60.
    rec->width = std::max<std::uint32_t>(request.width, 1);
    rec->height = std::max<std::uint32_t>(request.height, 1);
    rec->fps = std::clamp<std::uint32_t>(request.fps, 1, 60);
    rec->folder = TRY(recordings_folder(m_data_dir));
    rec->final_name = "recording-" + local_stamp() + ".mp4";
    rec->temp_path = rec->folder / ".recording-tmp.mp4";

    auto const encoder = selected_h264_encoder();
    append_app_log("Recording started (encoder: " + encoder + "; " + std::to_string(rec->width) + "x" +
                   std::to_string(rec->height) + " @ " + std::to_string(rec->fps) +
                   "fps; audio: " + audio_label + ")");
    auto engine = EngineProcess::launch({media_engine_path(FFMPEG), engine_arguments(*rec, encoder)});
    if (!engine) {
        // An Io error is passed on as it is; other kinds are wrapped in a sentence saying that the
        // engine could not start.
        if (engine.error().kind == ErrorKind::Io) return engine.error();
        return Error::io(recording_errors::could_not_start(engine.error().message));
    }
    // Taken before the engine is moved into the record on the next line.
    rec->errors = engine->errors();
    rec->engine.emplace(std::move(*engine));
    // Undoes the launch when the capture cannot be bound. The engine is stopped before the file is
    // removed, so it cannot go on writing to it.
    auto discard = [&rec] {
        rec->engine->stop(ENGINE_KILL_GRACE);
        std::error_code ignored;
        std::filesystem::remove(rec->temp_path, ignored);
    };

    if (auto bound = bind_capture(rec->capture, capture_job(*rec)); !bound) {
        discard();
        return bound.error();
    }
    rec->started_ms = unix_now_ms();
    ActiveRecording& record = *rec;
    // The thread borrows the record. That holds because take joins it while still owning a pointer
    // to the record. The capture is bound by now, so the pump has its frames to read.
    rec->writer = std::thread([&record] { writer_loop(record); });
    // After the writer is assigned, so a stop that comes at once finds a thread to join.
    m_slot.put(rec);
    emit_capture_active();
    return status_of(*rec);
}

// With no recording the answer is a default status. The peeked pointer keeps the record alive even
// if a stop takes it meanwhile.
RecordingStatus RecordingRegistry::status() const {
    auto const rec = m_slot.peek();
    if (!rec) return {};
    return status_of(*rec);
}

// The common first half of stop and abort. Emptying the slot first means that of two callers one
// gets the record and the other gets null, which both commands answer as not in progress.
std::shared_ptr<ActiveRecording> RecordingRegistry::take(bool keep_queued) {
    auto rec = m_slot.take();
    if (!rec) return rec;
    // Frames stop; the writer drains what is queued (an abort: nothing) and closes the
    // engine's input.
    release_capture(rec->capture, capture_job(*rec), !keep_queued);
    emit_capture_active();
    // The audio input ends with its lease, so the engine sees the end of both inputs.
    rec->audio.reset();
    // From here on no other thread touches the engine, so the caller may wait for it or stop it.
    if (rec->writer.joinable()) rec->writer.join();
    return rec;
}

Result<RecordingEntry> RecordingRegistry::stop() {
    auto rec = take(true);
    if (!rec) return Error::not_found(recording_errors::not_in_progress());
    // Its inputs have ended, so the engine can now write out the rest and exit by itself.
    auto exit = rec->engine->wait(RECORDING_FINISH_LIMIT);
    bool const timed_out = !exit;
    if (timed_out) exit = rec->engine->stop(ENGINE_KILL_GRACE);
    // An engine that had to be stopped counts as failed whatever exit it reports, because it was
    // cut short.
    if (!timed_out && exit->code == 0 && exit->signal == 0) {
        auto const name = TRY(rename_unique(rec->folder, rec->temp_path, rec->final_name));
        return recording_entry(rec->folder / name);
    }
    // What was written plays (fragmented MP4): keep it under a name that says it is incomplete.
    std::string kept;
    std::error_code error;
    // On failure file_size answers the largest possible value, so the size test alone would accept
    // a missing file; the error test rules that out.
    if (std::filesystem::file_size(rec->temp_path, error) > 0 && !error) {
        if (auto name = rename_unique(rec->folder, rec->temp_path, incomplete_name(rec->final_name)))
            kept = *name;
    }
    if (kept.empty()) std::filesystem::remove(rec->temp_path, error);
    if (timed_out) return Error::io(recording_errors::did_not_finish(kept));
    // The engine ended by itself on this path, so `exit` holds a value.
    return Error::io(recording_errors::could_not_save(describe_engine_exit(*exit),
                                                      engine_error_suffix(*rec->errors), kept));
}

// Queued frames are dropped and the engine is stopped without time to finish, since its file is
// deleted anyway.
Result<void> RecordingRegistry::abort() {
    auto rec = take(false);
    if (!rec) return Error::not_found(recording_errors::not_in_progress());
    rec->engine->stop(ENGINE_KILL_GRACE);
    std::error_code ignored;
    std::filesystem::remove(rec->temp_path, ignored);
    return {};
}

// Moves a running recording between the live output and the hidden window as the output appears or
// goes; without a recording it succeeds and does nothing.
Result<void> RecordingRegistry::follow_capture_source(bool output_visible) {
    auto const rec = m_slot.peek();
    if (!rec) return {};
    return move_capture(rec->capture, capture_job(*rec), output_visible);
}

// Built afresh for each call from the record's own size and rate, so binding, moving and releasing
// describe the same job. It borrows the registry's members and must not outlive the registry.
CaptureJob RecordingRegistry::capture_job(ActiveRecording const& rec) const {
    return {.captures = *m_captures,
            .hooks = m_hooks,
            .users = *m_capture_window,
            .name = "Recording",
            .width = rec.width,
            .height = rec.height,
            .fps = rec.fps,
            .blocking = true};
}

// Called after the capture is bound or released, so the count is already up to date. A recording
// of the live output adds no user, so on its own it publishes false.
void RecordingRegistry::emit_capture_active() const {
    if (!m_hooks.publish_capture_active) return;
    // Every job on the hidden window (a recording, a broadcast) is counted there, so a job
    // that ends while another still captures it does not announce the window as idle.
    bool const active = m_capture_window->count() > 0;
    m_hooks.publish_capture_active(active);
}

}  // namespace qv
