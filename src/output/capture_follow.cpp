/*
 * Keeps one process-wide set of callbacks and runs it when the projector window or the output
 * configurations change. Each call copies the shared pointer under g_mutex and runs the callbacks
 * after the lock is released. A follower replaced meanwhile therefore lives until that call ends,
 * and a callback may itself register another without deadlock.
 */
#include "output/capture_follow.hpp"

#include <memory>
#include <mutex>

#include "events/app_log.hpp"

namespace qv {

namespace {

std::mutex g_mutex;
std::shared_ptr<CaptureFollower const> g_follower;

std::shared_ptr<CaptureFollower const> current() {
    std::lock_guard lock(g_mutex);
    return g_follower;
}

}  // namespace

void set_capture_follower(CaptureFollower follower) {
    // Allocates before taking the lock, so the lock covers only the pointer swap.
    auto shared = std::make_shared<CaptureFollower const>(std::move(follower));
    std::lock_guard lock(g_mutex);
    g_follower = std::move(shared);
}

void follow_capture_source(bool output_visible) {
    auto follower = current();
    if (!follower) return;
    if (follower->follow) {
        if (auto moved = follower->follow(output_visible); !moved) {
            append_app_log("Capture source could not follow the projector: " + moved.error().message);
        }
    }
    // Runs after a failed move too, so listeners still get the current state.
    if (follower->announce) follower->announce();
}

void announce_capture_active() {
    auto follower = current();
    if (follower && follower->announce) follower->announce();
}

}  // namespace qv
