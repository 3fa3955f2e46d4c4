#include "engine_jobs/recording_session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/file_descriptor.hpp"
#include "base/uuid.hpp"
#include "capture/frame_channel.hpp"
#include "engine_jobs/capture_binding.hpp"
#include "engine_jobs/frame_pump.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "engine_jobs/recording_errors.hpp"
#include "events/app_log.hpp"
#include "media_engine/encoder_choice.hpp"
#include "media_engine/engine_process.hpp"
#include "media_engine/media_engine_location.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

struct ActiveRecording {
    std::uint32_t width = 0, height = 0, fps = 0;
    std::uint64_t started_ms = 0;
    bool audio_attached = false;
    std::filesystem::path folder;
    std::filesystem::path temp_path;
    // The engine's file, held open from the start: when its folder or its name is removed
    // while recording, what was written is still here to be put back.
    FileDescriptor temp_file;
    std::atomic<bool> temp_file_lost{false};
    std::string final_name;
    std::optional<ProgramAudioLease> audio;
    // The writer's look at when the engine opened the sound: set before the writer starts,
    // since the lease itself goes with the stop while the writer may still wait on it.
    std::shared_ptr<ConsumerArrival const> sound_arrival;
    std::shared_ptr<EngineErrorBuffer> errors;
    // The writer thread's until it has ended; then the stop's.
    std::optional<EngineProcess> engine;

    CaptureBinding capture;

    std::atomic<std::uint64_t> frames_written{0};
    std::atomic<std::uint64_t> bytes_written{0};
    std::atomic<std::uint64_t> frames_dropped{0};
    mutable std::mutex error_mutex;
    std::optional<std::string> error;

    std::thread writer;
};

namespace {

constexpr std::chrono::milliseconds ENGINE_KILL_GRACE{0};
constexpr std::size_t COPY_CHUNK_BYTES = std::size_t{1} << 20;

std::string local_stamp() {
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

std::vector<std::string> engine_arguments(ActiveRecording const& rec, std::string const& encoder) {
    std::vector<std::string> args{"-y",        "-hide_banner",
                                  "-loglevel", "error",
                                  "-f",        "rawvideo",
                                  "-vcodec",   "rawvideo",
                                  "-pix_fmt",  "nv12",
                                  "-s",        std::to_string(rec.width) + "x" + std::to_string(rec.height),
                                  "-r",        std::to_string(rec.fps),
                                  "-i",        "pipe:0"};
    if (rec.audio) {
        for (char const* item : {"-f", "aac", "-i"}) args.push_back(item);
        args.push_back(rec.audio->engine_input());
    }
    for (auto& item : build_encoder_args(encoder, 2 * rec.fps)) args.push_back(std::move(item));
    // A key frame every second whatever the encoder: each starts a fragment, so an engine
    // that dies loses at most about a second and the encoder's look-ahead.
    for (char const* item : {"-force_key_frames", "expr:gte(t,n_forced)"}) args.push_back(item);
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

void set_error(ActiveRecording& rec, std::string text) {
    std::lock_guard lock(rec.error_mutex);
    if (!rec.error) rec.error = std::move(text);
}

void engine_failed(ActiveRecording& rec) {
    auto exit = rec.engine->wait(std::chrono::milliseconds(200));
    std::string const how = exit ? describe_engine_exit(*exit) : std::string("it stopped reading");
    set_error(rec, recording_errors::engine_stopped(how, engine_error_suffix(*rec.errors)));
}

// Whether the recording's name in the folder still leads to the file the engine writes.
bool temp_file_in_place(ActiveRecording const& rec) {
    struct stat held {
    }, named{};
    if (::fstat(rec.temp_file.get(), &held) != 0) return true;  // cannot tell: assume nothing moved
    if (::stat(rec.temp_path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Seen by the writer while it runs: the operator hears at once that the file lost its
// place, while the engine goes on writing into the file it holds open.
void check_temp_file(ActiveRecording& rec) {
    if (rec.temp_file_lost.load() || temp_file_in_place(rec)) return;
    rec.temp_file_lost = true;
    append_app_log("Recording: the file " + rec.temp_path.string() +
                   " was removed while recording; what is recorded is kept open until the stop");
    set_error(rec, recording_errors::file_removed());
}

void writer_loop(ActiveRecording& rec) {
    name_current_thread("recording-writer");
    bool const ended_cleanly = pump_frames_paced({.engine = *rec.engine,
                                                  .frame_mutex = rec.capture.frame_mutex,
                                                  .frames = rec.capture.frames,
                                                  .width = rec.width,
                                                  .height = rec.height,
                                                  .fps = rec.fps,
                                                  .frames_written = rec.frames_written,
                                                  .bytes_written = rec.bytes_written,
                                                  .frames_dropped = rec.frames_dropped,
                                                  .every_check = [&rec] { check_temp_file(rec); },
                                                  .sound = rec.sound_arrival});
    if (auto const dropped = rec.frames_dropped.load(); dropped > 0) {
        append_app_log("Recording: " + std::to_string(dropped) + " captured frames were not written (" +
                       std::to_string(rec.frames_written.load()) + " written)");
    }
    if (!ended_cleanly) engine_failed(rec);
}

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

// Creates the hidden file under a name no other recording uses.
Result<void> create_temp_file(ActiveRecording& rec) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto const path = rec.folder / recording_temp_name(rec.final_name, new_uuid_v4().substr(0, 8));
        auto file = FileDescriptor::open(path, O_RDWR | O_CREAT | O_EXCL, 0644);
        if (file) {
            rec.temp_path = path;
            rec.temp_file = std::move(file);
            return {};
        }
        if (errno != EEXIST) return Error::io(recording_errors::could_not_start(std::strerror(errno)));
    }
    return Error::io(recording_errors::name_taken());
}

// Puts what the engine wrote back under a new hidden name in the recordings folder (made
// again when it was removed), from the descriptor held since the start.
Result<void> put_temp_file_back(ActiveRecording& rec, std::filesystem::path const& data_dir) {
    auto const folder = recordings_folder(data_dir);
    if (!folder) return Error::io(recording_errors::file_not_put_back(folder.error().message));
    rec.folder = *folder;
    auto const held = std::move(rec.temp_file);
    if (auto created = create_temp_file(rec); !created)
        return Error::io(recording_errors::file_not_put_back(created.error().message));
    std::vector<char> buffer(COPY_CHUNK_BYTES);
    for (off_t offset = 0;;) {
        ssize_t const got = ::pread(held.get(), buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Error::io(recording_errors::file_not_put_back(std::strerror(errno)));
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t const put =
                ::write(rec.temp_file.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return Error::io(recording_errors::file_not_put_back(std::strerror(errno)));
            done += put;
        }
        offset += got;
    }
    if (::fsync(rec.temp_file.get()) != 0)
        return Error::io(recording_errors::file_not_put_back(std::strerror(errno)));
    append_app_log("Recording: what was recorded was put back in " + rec.folder.string());
    return {};
}

}  // namespace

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

Result<void> CaptureWindowUsers::bind(CaptureWindowHooks const& hooks) {
    std::lock_guard lock(m_mutex);
    if (m_users.fetch_add(1) > 0) return {};
    Result<void> shown = Error::not_found(recording_errors::no_capture_window());
    if (hooks.show_capture) shown = hooks.show_capture();
    if (!shown) {
        m_users.fetch_sub(1);
        return shown.error();
    }
    return {};
}

void CaptureWindowUsers::release(CaptureWindowHooks const& hooks) {
    std::lock_guard lock(m_mutex);
    auto users = m_users.load();
    if (users == 0) return;
    m_users.store(users - 1);
    if (users == 1 && hooks.hide_capture) hooks.hide_capture();
}

Result<std::string> choose_capture_source(CaptureWindowHooks const& hooks, CaptureWindowUsers& users) {
    if (hooks.output_visible && hooks.output_visible()) return std::string(OUTPUT_WINDOW);
    TRY(users.bind(hooks));
    return std::string(CAPTURE_WINDOW);
}

RecordingRegistry::RecordingRegistry(std::shared_ptr<CaptureRegistry> captures, CaptureWindowHooks hooks,
                                     std::filesystem::path data_dir)
    : m_captures(std::move(captures)), m_hooks(std::move(hooks)), m_data_dir(std::move(data_dir)) {}

RecordingRegistry::~RecordingRegistry() {
    if (recording()) (void)stop();
}

bool RecordingRegistry::recording() const { return m_slot.held(); }

Result<RecordingStatus> RecordingRegistry::start(RecordingRequest request) {
    auto const reservation = m_slot.reserve();
    if (!reservation) return Error::busy(recording_errors::already_in_progress());

    if (!locate_media_engine()) return Error::io(recording_errors::engine_unavailable());
    auto rec = std::make_shared<ActiveRecording>();
    std::string audio_label = "off";
    if (request.audio_device) {
        auto const& device = *request.audio_device;
        if (device.find_first_not_of(" \t\r\n") != std::string::npos) {
            rec->audio.emplace(TRY(ensure_program_audio_feed(device, AudioStream::Aac)));
            audio_label = device;
        }
    }
    rec->audio_attached = rec->audio.has_value();
    if (rec->audio) rec->sound_arrival = rec->audio->arrival();
    rec->width = std::max<std::uint32_t>(request.width, 1);
    rec->height = std::max<std::uint32_t>(request.height, 1);
    rec->fps = std::clamp<std::uint32_t>(request.fps, 1, 60);
    rec->folder = TRY(recordings_folder(m_data_dir));
    rec->final_name = "recording-" + local_stamp() + ".mp4";
    // Made here, before the engine opens it by name, so the descriptor held is the engine's file.
    TRY(create_temp_file(*rec));

    auto const encoder = selected_h264_encoder();
    append_app_log("Recording started (encoder: " + encoder + "; " + std::to_string(rec->width) + "x" +
                   std::to_string(rec->height) + " @ " + std::to_string(rec->fps) +
                   "fps; audio: " + audio_label + ")");
    auto engine = EngineProcess::launch({media_engine_path(FFMPEG), engine_arguments(*rec, encoder)});
    if (!engine) {
        std::error_code ignored;
        std::filesystem::remove(rec->temp_path, ignored);
        if (engine.error().kind == ErrorKind::Io) return engine.error();
        return Error::io(recording_errors::could_not_start(engine.error().message));
    }
    rec->errors = engine->errors();
    rec->engine.emplace(std::move(*engine));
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
    rec->writer = std::thread([&record] { writer_loop(record); });
    m_slot.put(rec);
    emit_capture_active();
    return status_of(*rec);
}

RecordingStatus RecordingRegistry::status() const {
    auto const rec = m_slot.peek();
    if (!rec) return {};
    return status_of(*rec);
}

std::shared_ptr<ActiveRecording> RecordingRegistry::take(bool keep_queued) {
    auto rec = m_slot.take();
    if (!rec) return rec;
    // Frames stop; the writer drains what is queued (an abort: nothing) and closes the
    // engine's input.
    release_capture(rec->capture, capture_job(*rec), !keep_queued);
    emit_capture_active();
    // The audio input ends with its lease, so the engine sees the end of both inputs.
    rec->audio.reset();
    if (rec->writer.joinable()) rec->writer.join();
    return rec;
}

namespace {

// Waits for the engine of a taken recording and names its file: the saved entry, or the
// sentence of a failed save.
Result<RecordingEntry> save_taken_recording(std::shared_ptr<ActiveRecording> const& rec,
                                            std::filesystem::path const& data_dir) {
    auto exit = rec->engine->wait(RECORDING_FINISH_LIMIT);
    bool const timed_out = !exit;
    if (timed_out) exit = rec->engine->stop(ENGINE_KILL_GRACE);
    // The folder or the file was removed while recording: the engine wrote on into the file it
    // held, and so did we; that goes back into the recordings folder before it is named.
    if (!temp_file_in_place(*rec)) TRY(put_temp_file_back(*rec, data_dir));
    if (!timed_out && exit->code == 0 && exit->signal == 0) {
        auto const name = TRY(move_to_free_name(rec->folder, rec->temp_path, rec->final_name));
        return recording_entry(rec->folder / name);
    }
    // What was written plays (fragmented MP4): keep it under a name that says it is incomplete.
    std::string kept;
    std::error_code error;
    if (std::filesystem::file_size(rec->temp_path, error) > 0 && !error) {
        if (auto name =
                move_to_free_name(rec->folder, rec->temp_path, incomplete_recording_name(rec->final_name)))
            kept = *name;
    }
    if (kept.empty()) std::filesystem::remove(rec->temp_path, error);
    if (timed_out) return Error::io(recording_errors::did_not_finish(kept));
    return Error::io(recording_errors::could_not_save(describe_engine_exit(*exit),
                                                      engine_error_suffix(*rec->errors), kept));
}

}  // namespace

Result<RecordingEntry> RecordingRegistry::stop() {
    auto rec = take(true);
    if (!rec) return Error::not_found(recording_errors::not_in_progress());
    auto saved = save_taken_recording(rec, m_data_dir);
    // The log tells the whole story of a recording, its end as well as its start.
    if (saved)
        append_app_log("Recording stopped and saved as " + (rec->folder / saved->name).string());
    else
        append_app_log("Recording stopped; it was not saved: " + saved.error().message);
    return saved;
}

Result<void> RecordingRegistry::abort() {
    auto rec = take(false);
    if (!rec) return Error::not_found(recording_errors::not_in_progress());
    rec->engine->stop(ENGINE_KILL_GRACE);
    std::error_code ignored;
    std::filesystem::remove(rec->temp_path, ignored);
    append_app_log("Recording discarded");
    return {};
}

Result<void> RecordingRegistry::follow_capture_source(bool output_visible) {
    auto const rec = m_slot.peek();
    if (!rec) return {};
    return move_capture(rec->capture, capture_job(*rec), output_visible);
}

CaptureJob RecordingRegistry::capture_job(ActiveRecording const& rec) const {
    return {.captures = *m_captures,
            .hooks = m_hooks,
            .users = *m_capture_window,
            .name = "Recording",
            .width = rec.width,
            .height = rec.height,
            .fps = rec.fps};
}

void RecordingRegistry::emit_capture_active() const {
    if (!m_hooks.publish_capture_active) return;
    // Every job on the hidden window (a recording, a broadcast) is counted there, so a job
    // that ends while another still captures it does not announce the window as idle.
    bool const active = m_capture_window->count() > 0;
    m_hooks.publish_capture_active(active);
}

}  // namespace qv
