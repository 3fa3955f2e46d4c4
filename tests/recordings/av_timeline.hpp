// Where the takes of a recording land in its file, on the file's sound clock.
//
// A take turns a test window bright or dark; at the planned moment of each take, a beep goes
// into the pipe source of a test PulseAudio server (written at real time, so its place in the
// sound is fixed by the plan, whatever the scheduler does). A consumer of the same capture
// session notes the capture time of the first picture of each take. In the finished file the
// beep marks the take's plan on the sound's clock, so the take's capture moment sits at
//   beep + (capture time − planned time),
// and the picture's change should land there, at most one frame later. Shared by the
// recording test and its benchmark; every wait is bounded.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.hpp"
#include "capture/capture_registry.hpp"
#include "capture/frame_channel.hpp"

namespace qv::testing {

using TimelineClock = std::chrono::steady_clock;

inline constexpr std::uint32_t TIMELINE_PCM_RATE = 16'000;  // the pipe source's rate, mono s16le
inline constexpr std::uint32_t TIMELINE_BRIGHT = 0xFFFFFF;
inline constexpr std::uint32_t TIMELINE_DARK = 0x000000;

// Unix milliseconds of a steady-clock moment, through one look at both clocks.
inline double timeline_unix_ms(TimelineClock::time_point at) {
    static auto const steady_zero = TimelineClock::now();
    static double const unix_zero =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return unix_zero + std::chrono::duration<double, std::milli>(at - steady_zero).count();
}

// Writes silence with an 80 ms beep (1 kHz) at each planned moment into the pipe source, at
// real time from `origin` (sample 0) and 40 ms ahead, until destroyed. Beeps are planned
// before their moment comes.
class BeepFeeder {
public:
    BeepFeeder(std::filesystem::path const& fifo, TimelineClock::time_point origin) : m_origin(origin) {
        // The server holds the pipe open for reading, so this open does not wait; writes do
        // not either (a suspended source reads nothing), so the feeder can always stop.
        m_fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }
    ~BeepFeeder() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
    }
    BeepFeeder(BeepFeeder const&) = delete;
    BeepFeeder& operator=(BeepFeeder const&) = delete;
    bool opened() const { return m_fd >= 0; }
    void plan(std::vector<TimelineClock::time_point> const& beeps) {
        std::lock_guard lock(m_mutex);
        for (auto const& at : beeps) {
            m_beeps.push_back(static_cast<std::uint64_t>(
                std::chrono::duration<double>(at - m_origin).count() * TIMELINE_PCM_RATE));
        }
    }

private:
    std::int16_t sample(std::uint64_t index) const {
        constexpr std::uint64_t BEEP_SAMPLES = TIMELINE_PCM_RATE * 80 / 1000;
        for (auto const start : m_beeps) {
            if (index >= start && index < start + BEEP_SAMPLES) {
                double const t = static_cast<double>(index - start) / TIMELINE_PCM_RATE;
                return static_cast<std::int16_t>(12'000 * std::sin(2 * M_PI * 1000 * t));
            }
        }
        return 0;
    }
    void run() {
        using namespace std::chrono_literals;
        std::uint64_t written = 0;
        std::vector<std::int16_t> chunk;
        while (!m_stop && m_fd >= 0) {
            auto const due = static_cast<std::uint64_t>(
                std::chrono::duration<double>(TimelineClock::now() - m_origin + 40ms).count() *
                TIMELINE_PCM_RATE);
            chunk.clear();
            {
                std::lock_guard lock(m_mutex);
                for (; written < due; ++written) chunk.push_back(sample(written));
            }
            auto const* bytes = reinterpret_cast<char const*>(chunk.data());
            std::size_t left = chunk.size() * sizeof(std::int16_t);
            while (left > 0 && !m_stop) {
                ssize_t const put = ::write(m_fd, bytes, left);
                if (put < 0 && errno == EINTR) continue;
                if (put < 0 && errno == EAGAIN) {
                    // Full: the samples keep their places and go in once the server reads.
                    std::this_thread::sleep_for(10ms);
                    continue;
                }
                if (put <= 0) return;
                bytes += put;
                left -= static_cast<std::size_t>(put);
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    TimelineClock::time_point m_origin;
    std::mutex m_mutex;
    std::vector<std::uint64_t> m_beeps;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A consumer of a capture session that notes the capture time (Unix ms) of each picture
// whose centre turned bright or dark.
class ChangeWatcher {
public:
    ChangeWatcher(CaptureRegistry& captures, WindowLocator const& locate, std::string_view label,
                  std::uint32_t width, std::uint32_t height, std::uint32_t fps)
        : m_captures(captures) {
        auto [sender, receiver] = make_frame_channel(CONSUMER_CHANNEL_FRAMES);
        auto lease = captures.acquire(locate, label, width, height, fps, std::move(sender), false);
        if (!lease) {
            m_problem = lease.error().message;
            return;
        }
        m_lease = *lease;
        m_thread = std::thread([this, receiver = std::move(receiver)]() mutable {
            using namespace std::chrono_literals;
            std::optional<bool> bright;
            while (!m_stop) {
                auto frame = receiver.receive(20ms);
                if (!frame && receiver.closed()) return;
                if (!frame || !*frame) continue;
                auto const& picture = **frame;
                auto const luma = picture.data[(picture.height / 2) * picture.width + picture.width / 2];
                bool const now_bright = luma > 125;
                if (bright && *bright == now_bright) continue;
                std::lock_guard lock(m_mutex);
                if (bright) m_changes.push_back(static_cast<double>(picture.captured_at_ms));
                bright = now_bright;
            }
        });
    }
    ~ChangeWatcher() { stop(); }
    ChangeWatcher(ChangeWatcher const&) = delete;
    ChangeWatcher& operator=(ChangeWatcher const&) = delete;

    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (!m_lease.session_id.empty()) m_captures.release(m_lease.session_id, m_lease.consumer_id);
        m_lease = {};
    }
    std::vector<double> changes() const {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    std::string const& problem() const { return m_problem; }

private:
    CaptureRegistry& m_captures;
    CaptureLease m_lease;
    std::string m_problem;
    mutable std::mutex m_mutex;
    std::vector<double> m_changes;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The file's picture changes (bright/dark flips of the mean luma) and beep onsets, in seconds
// of the file's timeline.
struct FileTimeline {
    std::vector<double> picture_changes;
    std::vector<double> beeps;
    std::string sound;  // what the sound held, for a failure's message
    std::string problem;
};

inline FileTimeline read_file_timeline(std::filesystem::path const& file,
                                       std::chrono::seconds limit = std::chrono::seconds(120)) {
    using namespace std::chrono_literals;
    FileTimeline timeline;
    auto pictures = ChildProcess::run(
        {.program = "ffprobe",
         .arguments = {"-v", "error", "-f", "lavfi", "-i",
                       "movie=" + file.string() + ",scale=64:36,signalstats", "-show_entries",
                       "frame=pts_time:frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"},
         .timeout = limit});
    if (!pictures || pictures->exit_code != 0) {
        timeline.problem =
            "the pictures could not be read: " + (pictures ? pictures->err : pictures.error().message);
        return timeline;
    }
    std::istringstream lines(pictures->out);
    std::optional<bool> bright;
    for (std::string line; std::getline(lines, line);) {
        auto const comma = line.find(',');
        if (comma == std::string::npos) continue;
        double const at = std::stod(line.substr(0, comma));
        bool const now_bright = std::stod(line.substr(comma + 1)) > 125;
        if (bright && *bright != now_bright) timeline.picture_changes.push_back(at);
        bright = now_bright;
    }
    // The sound's start on the same timeline as the pictures' times.
    auto start = ChildProcess::run({.program = "ffprobe",
                                    .arguments = {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                  "stream=start_time", "-of", "csv=p=0", file.string()},
                                    .timeout = 20s});
    auto sound = ChildProcess::run(
        {.program = "ffmpeg",
         .arguments = {"-v", "error", "-nostdin", "-i", file.string(), "-map", "0:a:0", "-ac", "1", "-ar",
                       std::to_string(TIMELINE_PCM_RATE), "-f", "s16le", "-"},
         .timeout = limit});
    if (!start || start->exit_code != 0 || !sound || sound->exit_code != 0) {
        timeline.problem = "the sound could not be read";
        return timeline;
    }
    double const sound_start = std::atof(start->out.c_str());
    auto const* samples = reinterpret_cast<std::int16_t const*>(sound->out.data());
    std::size_t const count = sound->out.size() / sizeof(std::int16_t);
    // An onset: a sample past half the beep's level, half a second or more after the last one.
    std::optional<std::size_t> last_loud;
    int loudest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        int const level = std::abs(static_cast<int>(samples[i]));
        if (level <= 6'000) continue;
        if (!last_loud || i - *last_loud >= TIMELINE_PCM_RATE / 2) {
            timeline.beeps.push_back(sound_start + static_cast<double>(i) / TIMELINE_PCM_RATE);
        }
        last_loud = i;
        loudest = std::max(loudest, level);
    }
    timeline.sound = "sound from " + std::to_string(sound_start) + " s, " + std::to_string(count) +
                     " samples, loudest " + std::to_string(loudest);
    return timeline;
}

// For each take: where its picture change landed in the file minus where its capture moment
// sits on the file's sound clock, in milliseconds. `planned` are the takes' (and beeps')
// moments, `captured` the capture times of their first pictures (Unix ms).
struct TakeOffsets {
    std::vector<double> offsets_ms;
    std::string problem;
};

inline TakeOffsets take_offsets(FileTimeline const& file,
                                std::vector<TimelineClock::time_point> const& planned,
                                std::vector<double> const& captured) {
    TakeOffsets result;
    auto const list = [](std::vector<double> const& values) {
        std::ostringstream text;
        for (double v : values) text << " " << v;
        return text.str();
    };
    if (!file.problem.empty()) {
        result.problem = file.problem;
        return result;
    }
    if (file.beeps.size() != planned.size() || file.picture_changes.size() != planned.size() ||
        captured.size() != planned.size()) {
        result.problem = std::to_string(planned.size()) + " takes; beeps in the file at" + list(file.beeps) +
                         "; picture changes at" + list(file.picture_changes) + "; captured at" +
                         list(captured) + "; " + file.sound;
        return result;
    }
    for (std::size_t i = 0; i < planned.size(); ++i) {
        double const capture_on_sound = file.beeps[i] * 1000 + (captured[i] - timeline_unix_ms(planned[i]));
        result.offsets_ms.push_back(file.picture_changes[i] * 1000 - capture_on_sound);
    }
    return result;
}

}  // namespace qv::testing
