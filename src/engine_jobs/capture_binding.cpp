/*
 * Ties a job to one capture session at a time and keeps its count on the hidden window in step
 * with that. Binding fills the label, lease and receiver, a move replaces them under a running
 * writer, and a release clears the label, which marks the binding as unbound. Where both mutexes
 * are held, the state mutex is taken first.
 */
#include "engine_jobs/capture_binding.hpp"

#include <thread>

#include "engine_jobs/recording_session.hpp"
#include "events/app_log.hpp"

namespace qv {

namespace {

// Running out of this time does not fail the switch; the move goes ahead without a first frame.
constexpr std::chrono::milliseconds SWITCH_FIRST_FRAME_LIMIT{2'000};

}  // namespace

Result<void> bind_capture(CaptureBinding& binding, CaptureJob const& job) {
    auto label = TRY(choose_capture_source(job.hooks, job.users));
    if (job.hooks.push_program_state) job.hooks.push_program_state();
    append_app_log(std::string(job.name) + " capture source: " + label);
    auto [sender, receiver] = make_frame_channel(CONSUMER_CHANNEL_FRAMES);
    auto lease = job.captures.acquire(job.hooks.locate, label, job.width, job.height, job.fps,
                                      std::move(sender), false);
    if (!lease) {
        // Choosing the hidden window already counted this job, so a failed acquire must give that
        // count back.
        if (label == CAPTURE_WINDOW) job.users.release(job.hooks);
        return lease.error();
    }
    std::lock_guard state(binding.state_mutex);
    binding.source_label = label;
    binding.lease = *lease;
    std::lock_guard frames(binding.frame_mutex);
    binding.frames.emplace(std::move(receiver));
    return {};
}

void release_capture(CaptureBinding& binding, CaptureJob const& job, bool drop_queued) {
    if (drop_queued) {
        // Emptying the slot makes the writer abort, even midway through a picture; a receiver left
        // in place lets it finish the queued frames.
        std::lock_guard frames(binding.frame_mutex);
        binding.frames.reset();
    }
    std::lock_guard state(binding.state_mutex);
    job.captures.release(binding.lease.session_id, binding.lease.consumer_id);
    if (binding.source_label == CAPTURE_WINDOW) job.users.release(job.hooks);
    binding.source_label.clear();
}

Result<void> move_capture(CaptureBinding& binding, CaptureJob const& job, bool output_visible) {
    std::string const target = output_visible ? OUTPUT_WINDOW : CAPTURE_WINDOW;
    std::lock_guard state(binding.state_mutex);
    if (binding.source_label.empty() || binding.source_label == target) return {};
    if (target == CAPTURE_WINDOW) {
        TRY(job.users.bind(job.hooks));
        if (job.hooks.push_program_state) job.hooks.push_program_state();
    }
    auto [sender, receiver] = make_frame_channel(CONSUMER_CHANNEL_FRAMES);
    auto lease = job.captures.acquire(job.hooks.locate, target, job.width, job.height, job.fps,
                                      std::move(sender), false);
    if (!lease) {
        // The binding is still untouched here, so the job carries on with its old window.
        if (target == CAPTURE_WINDOW) job.users.release(job.hooks);
        return lease.error();
    }
    auto const deadline = std::chrono::steady_clock::now() + SWITCH_FIRST_FRAME_LIMIT;
    while (receiver.queued() == 0 && !receiver.closed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        // The old receiving side goes first, so that a hand-out waiting on it ends.
        std::lock_guard frames(binding.frame_mutex);
        // A slot emptied meanwhile by a dropping release stays empty, or the writer's abort would
        // be undone.
        if (binding.frames) binding.frames = std::move(receiver);
    }
    // Released only after the swap: the writer would take the old channel's closing for the end of
    // the capture.
    job.captures.release(binding.lease.session_id, binding.lease.consumer_id);
    bool const left_capture = binding.source_label == CAPTURE_WINDOW;
    binding.lease = *lease;
    binding.source_label = target;
    if (left_capture) job.users.release(job.hooks);
    append_app_log(std::string(job.name) + " capture source: " + target);
    return {};
}

}  // namespace qv
