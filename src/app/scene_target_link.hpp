// Where the scene and lower-third handlers find the primary display. Start-up
// links a DisplaySceneTarget over AppState's display state here; until something
// is linked (tests that build AppState by hand), the handlers that need the
// display answer scene_errors::live_output_unavailable(). Any thread.
#pragma once

#include <functional>
#include <memory>

#include "base/result.hpp"
#include "output/scene_target.hpp"

namespace qv {

struct AppState;

using SceneTargetProvider = std::function<std::shared_ptr<SceneTarget>(AppState&)>;

// Replaces the provider; an empty one unlinks.
void link_scene_target(SceneTargetProvider provider);

// The provider start-up links: the primary display state with the output views of
// `state`; none while the state has no display yet.
std::shared_ptr<SceneTarget> live_scene_target(AppState& state);

// The linked display, or the unavailable sentence when none is linked or the
// provider has none for this state.
Result<std::shared_ptr<SceneTarget>> linked_scene_target(AppState& state);

}  // namespace qv
