// The writer of a capture job (a recording, a broadcast): takes the NV12 frames of the
// job's capture consumer and writes them to the job's engine at the job's rate.
//
// The file's picture runs on the sound's clock. The engine numbers the pictures it reads
// (picture n plays at n / fps), so picture n must be what was on air at the clock's start
// plus n / fps: for each such moment the writer writes the newest frame captured by then,
// by the frame's capture stamp, whenever the write itself happens. With sound, the clock
// starts when the engine opens its sound input (its start-up, a second or more on a busy
// machine, would otherwise put the picture behind the sound); without, at the first picture.
// The first picture is the first frame the capture hands over, the picture on air at the
// start. While the engine is slow to read, the writer keeps taking frames in, holds at most
// the frame in use and two newer ones, and drops (and counts) the ones in between: a frame
// is never queued behind the engine, so a slow engine never makes the picture late.
// Runs on the job's own writer thread; the receiving side is swapped under `frame_mutex`
// by a source switch, which is held only for one short wait here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "capture/frame_channel.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "media_engine/engine_process.hpp"

namespace qv {

struct EngineFeed {
    EngineProcess& engine;
    std::mutex& frame_mutex;
    std::optional<FrameReceiver>& frames;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::atomic<std::uint64_t>& frames_written;
    std::atomic<std::uint64_t>& bytes_written;
    // Frames taken from the capture that never reached the engine: a newer one was captured
    // before their moment came, or more arrived than the writer holds while the engine was slow.
    std::atomic<std::uint64_t>& frames_dropped;
    // Called with each look at the engine (a few times a second), for the job's own checks.
    std::function<void()> every_check = {};
    // With sound: when the engine opened its sound input (none without sound).
    std::shared_ptr<ConsumerArrival const> sound = {};
};

// Pumps until the capture ends (answers true) or the engine stops reading or exits
// (answers false, after dropping the receiving side so the capture stops handing frames
// to this consumer). Closes the engine's input either way, so the engine finishes.
bool pump_frames_paced(EngineFeed feed);

}  // namespace qv
