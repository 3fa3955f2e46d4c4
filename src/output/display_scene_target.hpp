// SceneTarget over a real display state: the primary output's DisplayState, whose
// settings member is the program's live settings record, and the publisher of
// output.changed for the go-live steps. Lower thirds are shown and hidden by the
// display cores (display_operations.hpp), so the display state stays their one
// owner. Cheap to build per call; any thread.
#pragma once

#include <memory>

#include "output/display_operations.hpp"
#include "output/display_state.hpp"
#include "output/scene_target.hpp"

namespace qv {

class DisplaySceneTarget final : public SceneTarget {
public:
    DisplaySceneTarget(std::shared_ptr<DisplayState> state,
                       std::shared_ptr<OutputChangePublisher const> outputs)
        : m_state(std::move(state)), m_outputs(std::move(outputs)) {}

    DisplayLook current_look() override;
    Result<void> send_live(DisplayItem item, std::optional<std::string> const& source_device) override;
    Result<void> go_live(DisplayItem item, std::optional<std::string> const& source_device) override;
    void replace_look(SceneLook look) override;
    void publish_lower_third(std::optional<Json> const& lower_third,
                             std::optional<std::string> const& source_device) override;
    void show_lower_third(LowerThirdData data, Json lt_template,
                          std::optional<std::string> const& source_device) override;
    void hide_lower_third(std::optional<std::string> const& source_device) override;
    std::optional<Json> current_lower_third() override;

private:
    std::shared_ptr<DisplayState> m_state;
    std::shared_ptr<OutputChangePublisher const> m_outputs;
};

}  // namespace qv
