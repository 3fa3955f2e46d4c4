// GLib idle sources carry the jobs: g_idle_add wakes the default context from any thread.
#include "shell/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace qv::shell {

// Carries jobs to the default GLib context as heap-held functions and remembers which thread is
// the main one in a single atomic. Each job runs at most once, because its source removes itself,
// and the destroy notify frees it even if the source goes before it ran.
void post_to_main(std::function<void()> job) {
    auto held = std::make_unique<std::function<void()>>(std::move(job));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        held.release(),
        [](gpointer data) {
            std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data));
        });
}

namespace {
// The default id belongs to no running thread, so it means "not remembered yet".
std::atomic<std::thread::id> main_thread_id{};
}  // namespace

void remember_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() {
    auto const remembered = main_thread_id.load();
    if (remembered != std::thread::id()) return remembered == std::this_thread::get_id();
    // Until a thread is remembered, the one that currently owns the default context counts as the
    // main thread.
    return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

Error waited_on_main_thread() {
    return Error::internal(
        "The window thread cannot wait for itself; this call must come from a background task.");
}

Error operator_did_not_answer() {
    return Error::busy(
        "The dialog was not answered in time and was closed; open it again when you are ready.");
}

}  // namespace qv::shell
