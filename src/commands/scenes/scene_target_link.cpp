// The link between the scene handlers and the display state.
#include "commands/scenes/scene_target_link.hpp"

#include <mutex>

#include "output/scene_errors.hpp"

namespace qv {

namespace {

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
    SceneTargetProvider provider;
    {
        std::lock_guard lock(link().mutex);
        provider = link().provider;
    }
    // FIXME: live output links a SceneTarget over AppState::display at start-up;
    // until it does, every call lands here.
    if (!provider) return Error::busy(scene_errors::live_output_unavailable());
    auto target = provider(state);
    if (!target) return Error::busy(scene_errors::live_output_unavailable());
    return target;
}

}  // namespace qv
