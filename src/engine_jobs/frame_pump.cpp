#include "engine_jobs/frame_pump.hpp"

#include <string_view>

namespace qv {

namespace {

constexpr std::chrono::milliseconds FRAME_WAIT{20};
constexpr std::chrono::milliseconds ENGINE_CHECK_EVERY{250};

}  // namespace

bool pump_frames_paced(EngineFeed feed) {
    auto started = std::chrono::steady_clock::now();
    FramePtr last = make_black_frame(feed.width, feed.height);
    std::uint64_t written = 0;
    bool failed = false;
    auto write = [&](FramePtr const& frame) {
        auto const& data = frame->data;
        if (!feed.engine.write(std::string_view(reinterpret_cast<char const*>(data.data()), data.size()))) {
            return false;
        }
        ++written;
        feed.frames_written.store(written);
        feed.bytes_written.fetch_add(data.size());
        return true;
    };
    if (feed.sound_started) {
        // The first picture lets the engine open its sound input; the picture's time 0 is
        // the moment the sound's begins.
        failed = !write(last);
        if (!failed) started = feed.sound_started().value_or(std::chrono::steady_clock::now());
    }
    auto next_check = started + ENGINE_CHECK_EVERY;
    while (!failed) {
        std::optional<FramePtr> frame;
        bool ended = false;
        {
            std::lock_guard lock(feed.frame_mutex);
            if (!feed.frames) {
                ended = true;
            } else {
                frame = feed.frames->receive(FRAME_WAIT);
                if (!frame && feed.frames->closed()) ended = true;
            }
        }
        if (ended) break;
        auto const now = std::chrono::steady_clock::now();
        auto const due = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(now - started).count() * feed.fps /
            1'000'000);
        if (frame && *frame) {
            last = *frame;
            if (written <= due + 1 && !write(last)) {
                failed = true;
                break;
            }
        }
        for (std::uint32_t filled = 0; written + 1 < due && filled < feed.fps; ++filled) {
            if (!write(last)) {
                failed = true;
                break;
            }
        }
        if (failed) break;
        if (now >= next_check) {
            next_check = now + ENGINE_CHECK_EVERY;
            if (feed.every_check) feed.every_check();
            if (!feed.engine.running()) {
                failed = true;
                break;
            }
        }
    }
    if (failed) {
        std::lock_guard lock(feed.frame_mutex);
        feed.frames.reset();
    }
    feed.engine.close_input();
    return !failed;
}

std::function<std::optional<std::chrono::steady_clock::time_point>()> sound_start_waiter(
    std::shared_ptr<ConsumerArrival const> arrival) {
    if (!arrival) return {};
    return [arrival = std::move(arrival)] { return arrival->wait(FEED_START_LIMIT); };
}

}  // namespace qv
