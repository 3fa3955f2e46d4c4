// What scene capture, scene application and the lower-third commands need of
// the rest of the system, as two small interfaces:
//   SceneStorage: the stored settings and props (the real one, over the
//     application database, is DatabaseSceneStorage);
//   SceneTarget: the primary display state: its look in memory, its program
//     item and its lower third, with their own locks, revision and remote
//     publication (the real one, over DisplayState, is DisplaySceneTarget).
// Scene application calls them step by step and puts the stored parts back
// when a later step fails; see scene_application.hpp.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "model/presentation_settings.hpp"
#include "model/prop_item.hpp"

namespace qv {

// The stored props as they were, to be put back unchanged: the stored text, or
// none when nothing was stored.
struct StoredProps {
    std::optional<std::string> text;
};

class SceneStorage {
public:
    virtual ~SceneStorage() = default;
    virtual Result<PresentationSettings> load_settings() = 0;
    virtual Result<void> save_settings(PresentationSettings const& settings) = 0;
    virtual Result<StoredProps> read_props() = 0;
    virtual Result<void> store_props(std::vector<PropItem> const& props) = 0;
    virtual Result<void> restore_props(StoredProps const& stored) = 0;
    // Held by an application from reading the stored settings to its last event, so
    // that a settings save cannot land between the scene's store and its live copy
    // (the same lock the settings save holds). None by default.
    virtual std::unique_lock<std::mutex> hold_settings_saves() { return {}; }
};

// The display state's members as a capture copies them, one lock at a time.
struct DisplayLook {
    PresentationSettings settings;
    std::vector<PropItem> props;
    std::optional<Json> lower_third;  // {"data": ..., "template": ...} or none
    std::optional<DisplayItem> live_item;
};

// What an application puts into the display state under its display lock.
struct SceneLook {
    PresentationSettings settings;
    std::vector<PropItem> props;
    std::optional<Json> lower_third;               // none hides the current one
    std::optional<std::string> lower_third_owner;  // the scene's id when it shows one
};

class SceneTarget {
public:
    virtual ~SceneTarget() = default;

    virtual DisplayLook current_look() = 0;
    // A composition goes live through staging and commit (it stays staged);
    // fails with "Could not commit staged item" and leaves live as it was. The
    // source device is passed on to the remote publications.
    virtual Result<void> send_live(DisplayItem item, std::optional<std::string> const& source_device) = 0;
    // Any other item goes live directly; the staged slot is untouched.
    virtual Result<void> go_live(DisplayItem item, std::optional<std::string> const& source_device) = 0;
    // Sets settings (the live copy that get_settings answers too), props, lower
    // third and its owner, counts one revision and announces them ("settings-changed",
    // "props-update", "lower-third-update", in that order), all under the display
    // lock. Cannot fail.
    virtual void replace_look(SceneLook look) = 0;
    // Tells the paired devices of the lower third ({"lower_third": ...}).
    virtual void publish_lower_third(std::optional<Json> const& lower_third,
                                     std::optional<std::string> const& source_device) = 0;

    // The lower-third cores: show (owner = the live composition's scene, if
    // any) and hide each count a revision, emit "lower-third-update" and publish.
    virtual void show_lower_third(LowerThirdData data, Json lt_template,
                                  std::optional<std::string> const& source_device) = 0;
    virtual void hide_lower_third(std::optional<std::string> const& source_device) = 0;
    virtual std::optional<Json> current_lower_third() = 0;
};

}  // namespace qv
