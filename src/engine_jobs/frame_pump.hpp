// The writer of a capture job (a recording, a broadcast): takes the NV12 frames of the
// job's capture consumer and writes them to the job's engine at the job's rate.
//
// The engine's clock is the wall clock: while the capture delivers nothing (a session
// setting itself up, a source switch) the last picture is repeated, and a burst that would
// run ahead of real time is dropped. Audio, which runs at real time, stays in step.
// With sound, that clock starts when the engine opens its sound input, not when the job
// started: the engine reads the first picture before it opens the sound, and its start-up
// (a second or more on a busy machine) would otherwise put the picture behind the sound.
// Runs on the job's own writer thread; the receiving side is swapped under `frame_mutex`
// by a source switch, which is held only for one 20 ms wait here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
    // Called with each look at the engine (a few times a second), for the job's own checks.
    std::function<void()> every_check = {};
    // With sound: waits (bounded) for the engine to open its sound input and answers when it
    // did, or none when it did not.
    std::function<std::optional<std::chrono::steady_clock::time_point>()> sound_started = {};
};

// Pumps until the capture ends (answers true) or the engine stops reading or exits
// (answers false, after dropping the receiving side so the capture stops handing frames
// to this consumer). Closes the engine's input either way, so the engine finishes.
bool pump_frames_paced(EngineFeed feed);

// The `sound_started` of a job whose engine reads the lease `arrival` (none without sound):
// waits as long as the engine may take to open its inputs.
std::function<std::optional<std::chrono::steady_clock::time_point>()> sound_start_waiter(
    std::shared_ptr<ConsumerArrival const> arrival);

}  // namespace qv
