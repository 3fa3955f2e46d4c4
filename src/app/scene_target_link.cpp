// The link between the scene handlers and the display state.
#include "app/scene_target_link.hpp"

#include <mutex>

#include "app/app_state.hpp"
#include "app/shell_window_host.hpp"
#include "output/display_scene_target.hpp"
#include "output/scene_errors.hpp"

namespace qv {

namespace {

// Keeps one process-wide provider behind a mutex and asks it for the display on each lookup, so no
// target is kept between calls. live_scene_target is such a provider: it builds a new target over
// the state's display each time.
struct Link {
    std::mutex mutex;
    SceneTargetProvider provider;
};

Link& link() {
    static Link instance;
    return instance;
}

}  // namespace

void link_scene_target(SceneTargetProvider provider) {
    std::lock_guard lock(link().mutex);
    link().provider = std::move(provider);
}

Result<std::shared_ptr<SceneTarget>> linked_scene_target(AppState& state) {
    // The provider is copied under the lock and called after its release, so one that links or
    // looks up a target itself cannot deadlock on this mutex.
    SceneTargetProvider provider;
    {
        std::lock_guard lock(link().mutex);
        provider = link().provider;
    }
    if (!provider) return Error::busy(scene_errors::live_output_unavailable());
    auto target = provider(state);
    if (!target) return Error::busy(scene_errors::live_output_unavailable());
    return target;
}

std::shared_ptr<SceneTarget> live_scene_target(AppState& state) {
    auto outputs = live_outputs_of(state);
    if (!outputs) return nullptr;
    auto display = state.display;
    return std::make_shared<DisplaySceneTarget>(display,
                                                std::make_shared<LiveOutputs const>(std::move(*outputs)));
}

}  // namespace qv
