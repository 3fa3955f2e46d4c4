#include "engine_jobs/frame_pump.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace qv {

namespace {

using PumpClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds PUMP_FRAME_WAIT{20};
constexpr std::chrono::milliseconds PUMP_ENGINE_CHECK_EVERY{250};
// How long the first picture may take to come from a capture that is setting itself up.
constexpr std::chrono::milliseconds PUMP_FIRST_PICTURE_LIMIT{2'000};
// Frames held beyond the one in use, while their moment has not come or the engine is slow.
constexpr std::size_t PUMP_HELD_AHEAD = 2;

double ms_between(PumpClock::time_point from, PumpClock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// SIGPIPE stays blocked on the writer thread while it writes, so an engine that went away
// shows as EPIPE instead of ending the program; a pending one is taken back at the end.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeBlocked() {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE)) {
            timespec zero{};
            sigtimedwait(&m_pipe, nullptr, &zero);
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeBlocked(SigpipeBlocked const&) = delete;
    SigpipeBlocked& operator=(SigpipeBlocked const&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
};

struct HeldFrame {
    FramePtr frame;
    double captured_ms = 0;  // Unix ms, never later than when it was taken in
};

class FramePump {
public:
    explicit FramePump(EngineFeed& feed) : m_feed(feed), m_fps(std::max<std::uint32_t>(feed.fps, 1)) {}

    bool run() {
        SigpipeBlocked sigpipe;
        int const fd = m_feed.engine.input_fd();
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_next_check = PumpClock::now() + PUMP_ENGINE_CHECK_EVERY;
        write_first_picture();
        if (!m_failed && !m_aborted) start_clock();
        while (!m_failed && !m_aborted) {
            double const slot_ms = static_cast<double>(m_written) * 1000.0 / m_fps;
            take_in_queued();
            if (m_ended || m_aborted) break;
            // A frame reaches the writer a little after its capture stamp: the picture of a
            // moment is written one frame's time after it, once its frames are all in.
            double const now_ms = ms_between(m_origin, PumpClock::now()) - 1000.0 / m_fps;
            if (now_ms < slot_ms) {
                auto const wait = std::chrono::milliseconds(static_cast<long>(slot_ms - now_ms) + 1);
                receive(std::min(wait, PUMP_FRAME_WAIT));
                continue;
            }
            choose_for(slot_ms);
            write_current();
            look_at_engine();
        }
        if (m_failed) {
            std::lock_guard lock(m_feed.frame_mutex);
            m_feed.frames.reset();
        }
        m_feed.frames_dropped.store(m_dropped);
        m_feed.engine.close_input();
        return !m_failed;
    }

private:
    // One look at the receiving side, waiting at most `limit` for a frame.
    void receive(std::chrono::milliseconds limit) {
        std::optional<FramePtr> frame;
        {
            std::lock_guard lock(m_feed.frame_mutex);
            if (!m_feed.frames) {
                m_aborted = true;
                return;
            }
            frame = m_feed.frames->receive(limit);
            if (!frame && m_feed.frames->closed()) m_ended = true;
        }
        if (frame) hold(*frame);
    }

    void take_in_queued() {
        std::size_t const before = m_taken;
        for (std::size_t looked = 0; !m_ended && !m_aborted; ++looked) {
            receive(std::chrono::milliseconds(0));
            if (m_taken == before + looked) break;  // nothing more queued
        }
    }

    void hold(FramePtr const& frame) {
        ++m_taken;
        if (!frame) return;
        // The capture repeats its latest frame while nothing changes: that is no new picture.
        if (m_ahead.empty() ? frame == m_current : frame == m_ahead.back().frame) return;
        double const stamp =
            std::min(static_cast<double>(frame->captured_at_ms), static_cast<double>(unix_now_ms()));
        if (m_ahead.size() == PUMP_HELD_AHEAD) {
            m_ahead.pop_back();
            ++m_dropped;
        }
        m_ahead.push_back({frame, stamp});
    }

    // Makes the newest frame captured by `slot_ms` on the clock the one in use.
    void choose_for(double slot_ms) {
        while (!m_ahead.empty() && m_ahead.front().captured_ms - m_origin_unix_ms <= slot_ms) {
            if (m_current && !m_current_written) ++m_dropped;
            m_current = std::move(m_ahead.front().frame);
            m_current_written = false;
            m_ahead.pop_front();
        }
    }

    void write_first_picture() {
        auto const limit = PumpClock::now() + PUMP_FIRST_PICTURE_LIMIT;
        while (m_ahead.empty() && !m_ended && !m_aborted && PumpClock::now() < limit)
            receive(PUMP_FRAME_WAIT);
        if (m_aborted) return;
        if (m_ahead.empty()) {
            m_current = make_black_frame(m_feed.width, m_feed.height);
        } else {
            m_current = std::move(m_ahead.front().frame);
            m_ahead.pop_front();
        }
        write_current();
    }

    // The clock's start: when the engine opened its sound input, or now without sound. The
    // capture goes on being read meanwhile, so the pictures after the start are current.
    void start_clock() {
        m_origin = PumpClock::now();
        if (m_feed.sound) {
            auto const limit = PumpClock::now() + FEED_START_LIMIT;
            while (true) {
                if (auto const at = m_feed.sound->wait(PUMP_FRAME_WAIT)) {
                    m_origin = *at;
                    break;
                }
                if (m_feed.sound->given_up() || PumpClock::now() >= limit) {
                    m_origin = PumpClock::now();
                    break;
                }
                take_in_queued();
                if (m_aborted) return;
            }
        }
        m_origin_unix_ms = static_cast<double>(unix_now_ms()) - ms_between(m_origin, PumpClock::now());
    }

    // Writes the frame in use as the next picture. While the engine's input is full, frames
    // go on being taken in (and superseded ones dropped), and the engine is looked at.
    void write_current() {
        auto const& data = m_current->data;
        auto const* bytes = reinterpret_cast<char const*>(data.data());
        std::size_t left = data.size();
        while (left > 0) {
            int const fd = m_feed.engine.input_fd();
            ssize_t const put = fd >= 0 ? ::write(fd, bytes, left) : -1;
            if (put > 0) {
                bytes += put;
                left -= static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno == EAGAIN) {
                pollfd room{fd, POLLOUT, 0};
                ::poll(&room, 1, static_cast<int>(PUMP_FRAME_WAIT.count()));
                take_in_queued();
                look_at_engine();
                // An abort throws the rest away; a stop lets the picture finish.
                if (m_failed || m_aborted) return;
                continue;
            }
            m_failed = true;
            return;
        }
        m_current_written = true;
        ++m_written;
        m_feed.frames_written.store(m_written);
        m_feed.bytes_written.fetch_add(data.size());
    }

    void look_at_engine() {
        auto const now = PumpClock::now();
        if (now < m_next_check) return;
        m_next_check = now + PUMP_ENGINE_CHECK_EVERY;
        if (m_feed.every_check) m_feed.every_check();
        if (!m_feed.engine.running()) m_failed = true;
    }

    EngineFeed& m_feed;
    std::uint32_t const m_fps;
    FramePtr m_current;
    bool m_current_written = false;
    std::deque<HeldFrame> m_ahead;
    PumpClock::time_point m_origin{};
    double m_origin_unix_ms = 0;
    PumpClock::time_point m_next_check{};
    std::uint64_t m_written = 0;
    std::uint64_t m_dropped = 0;
    std::size_t m_taken = 0;
    bool m_ended = false;    // the capture handed over its last frame
    bool m_aborted = false;  // the receiving side was taken away
    bool m_failed = false;   // the engine stopped reading or exited
};

}  // namespace

bool pump_frames_paced(EngineFeed feed) { return FramePump(feed).run(); }

}  // namespace qv
