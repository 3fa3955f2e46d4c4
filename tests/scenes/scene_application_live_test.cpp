// Applying scenes and showing lower thirds on the real display state and the real
// database, with faults injected through thin wrappers around the real storage and
// target: a failure at any step leaves the stored and the live state as they were,
// and a settings save never lands between an application's store and its live copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../events/event_recorder.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "output/database_scene_storage.hpp"
#include "output/display_operations.hpp"
#include "output/display_scene_target.hpp"
#include "output/scene_application.hpp"
#include "output/scene_store.hpp"
#include "scenes_test_support.hpp"
#include "store/live_settings.hpp"
#include "store/props_store.hpp"
#include "store/settings_store.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

using testing::camera_item;
using testing::verse_item;

using testing::EventRecorder;

// Drives apply_stored_scene, capture_scene and the lower third calls with two wrappers in between:
// one forwards to the database storage, the other to the display target, unless its failing field
// names the step being called. An application stores settings and props first, then sends an item
// live, then replaces the look, so a late fault leaves stored values that have to be put back. The
// fixture sets up an old theme, prop, verse and lower third for the tests to compare with. Event
// recorders are created after the preparation, so they hold what the tested call announced. The
// publisher here does nothing; it fills the output argument of the go-live functions.
class NoOutputChange final : public OutputChangePublisher {
public:
    void publish_output_changed() const override {}
};

// The real storage, one of whose steps can be made to fail before it runs.
class FaultyStorage final : public SceneStorage {
public:
    // One value at a time can be set, so exactly one step fails and the others still reach the
    // database. That matters for StoreProps: the settings are already written by then, and putting
    // them back needs a working save_settings.
    enum class Step { None, LoadSettings, ReadProps, SaveSettings, StoreProps };
    explicit FaultyStorage(MediaScheduleStore& store) : m_real(store) {}
    Step failing = Step::None;
    // An empty function means no hook. It is called on the applying thread, so the application
    // stands still until it returns.
    std::function<void()> after_store_props;  // runs in the middle of an application

    Result<PresentationSettings> load_settings() override {
        if (failing == Step::LoadSettings) return Error::database("settings unreadable");
        return m_real.load_settings();
    }
    Result<void> save_settings(PresentationSettings const& settings) override {
        if (failing == Step::SaveSettings) return Error::database("settings not written");
        return m_real.save_settings(settings);
    }
    Result<StoredProps> read_props() override {
        if (failing == Step::ReadProps) return Error::database("props unreadable");
        return m_real.read_props();
    }
    Result<void> store_props(std::vector<PropItem> const& props) override {
        if (failing == Step::StoreProps) return Error::database("props not written");
        // The result is kept until the hook has run. At that moment the scene's settings and props
        // are in the database while the display still shows the old look, which is the gap the
        // settings save test looks into.
        auto stored = m_real.store_props(props);
        if (after_store_props) after_store_props();
        return stored;
    }
    // Has no fault of its own, because the failure tests rely on it to bring back the old props
    // after a later step fails.
    Result<void> restore_props(StoredProps const& stored) override { return m_real.restore_props(stored); }
    // Hands out the real lock. With a lock of its own, this wrapper would not hold back a
    // save_settings call made directly on the store.
    std::unique_lock<std::mutex> hold_settings_saves() override { return m_real.hold_settings_saves(); }

private:
    DatabaseSceneStorage m_real;
};

// The real target, whose go-live steps can be made to fail before they run.
class FaultyTarget final : public SceneTarget {
public:
    // SendLive concerns a scene with zones, whose composition is staged and committed; GoLive
    // concerns a scene without zones, whose camera goes live directly. A test has to pick the
    // fault that matches the shape of its scene.
    enum class Step { None, SendLive, GoLive };
    explicit FaultyTarget(std::shared_ptr<SceneTarget> real) : m_real(std::move(real)) {}
    Step failing = Step::None;

    DisplayLook current_look() override { return m_real->current_look(); }
    Result<void> send_live(DisplayItem item, std::optional<std::string> const& source_device) override {
        if (failing == Step::SendLive) return Error::internal("Could not commit staged item");
        return m_real->send_live(std::move(item), source_device);
    }
    Result<void> go_live(DisplayItem item, std::optional<std::string> const& source_device) override {
        if (failing == Step::GoLive) return Error::internal("camera refused");
        return m_real->go_live(std::move(item), source_device);
    }
    // Returns nothing, so it has no way to report a failure. The steps that can fail come before
    // it, which is why the fault list ends at going live.
    void replace_look(SceneLook look) override { m_real->replace_look(std::move(look)); }
    void publish_lower_third(std::optional<Json> const& lower_third,
                             std::optional<std::string> const& source_device) override {
        m_real->publish_lower_third(lower_third, source_device);
    }
    void show_lower_third(LowerThirdData data, Json lt_template,
                          std::optional<std::string> const& source_device) override {
        m_real->show_lower_third(std::move(data), std::move(lt_template), source_device);
    }
    void hide_lower_third(std::optional<std::string> const& source_device) override {
        m_real->hide_lower_third(source_device);
    }
    std::optional<Json> current_lower_third() override { return m_real->current_lower_third(); }

private:
    std::shared_ptr<SceneTarget> m_real;
};

// The scene id is the part that varies, since a lower third shown over a composition takes that id
// as its owner. The single zone is filler.
DisplayItem composition_item(std::string scene_id) {
    return DisplayItem(SceneCompositionData{.scene_id = std::move(scene_id),
                                            .name = "S",
                                            .zones = {SceneZone{.id = "z", .item = camera_item("c")}}});
}

// Every event but log lines, with remote publications written as "remote:<kind>".
std::vector<std::string> names_of(EventRecorder const& recorder) {
    std::vector<std::string> names;
    for (auto const& event : recorder.events()) {
        // Log lines are left out so that a failed application may write to the log and still count
        // as having announced nothing.
        if (event.name == events::SYSTEM_LOG) continue;
        // Remote publications share one event name and differ by the kind in their payload, so
        // "live.changed" is listed as "remote:live.changed". Without the kind, an expected list
        // could not tell their order apart.
        names.push_back(event.name == events::REMOTE_PUBLISH
                            ? "remote:" + event.payload.at("kind").get<std::string>()
                            : event.name);
    }
    return names;
}

// Keeps the display, the target and the storage on one store, so a test can compare the database,
// the live settings and the display after the same call. The defaults of full_scene differ from
// what SetUp leaves behind, which makes a partly applied scene visible.
class LiveSceneApplication : public testing::SceneStoreFixture {
public:
    // Can be called repeatedly: it replaces the display, the target and the storage with new
    // objects, so faults and hooks set by an earlier case disappear with the old ones.
    void SetUp() override {
        SceneStoreFixture::SetUp();
        testing::write_file(folder / "media/logo.png", "png");
        // This shared_ptr points at the live settings but shares ownership of the store that
        // contains them, so the store cannot be destroyed while the display still uses its
        // settings.
        display = DisplayState::create(std::shared_ptr<LiveSettings>(store, &store->live_settings()));
        target = std::make_shared<FaultyTarget>(
            std::make_shared<DisplaySceneTarget>(display, std::make_shared<NoOutputChange>()));
        storage = std::make_unique<FaultyStorage>(*store);

        PresentationSettings before;
        before.theme = "before";
        // Saving through save_settings sets the stored and the live theme together, so both start
        // as "before". The display's revision counter is passed in because a settings save counts
        // as a change of the display.
        ASSERT_TRUE(save_settings(*store, before, &display->revision_counter(), announce_settings_saved));
        std::vector<PropItem> props = {PropItem{.id = "old", .kind = "clock"}};
        ASSERT_TRUE(store_props(*store, props));
        // The props are written to the database and to the display by two separate calls; both
        // need the same list for a later comparison to mean anything.
        display->set_props(props);
        NoOutputChange outputs;
        go_live_item_core(*display, outputs, verse_item(), std::nullopt);
        stage_item_locked(*display, verse_item(), std::nullopt);
        // Shown while a verse is live, so this lower third belongs to no scene. Its owner is
        // therefore empty at the start of a test.
        show_lower_third_core(*display, LowerThirdFreeText{.text = "old"}, Json::object(), std::nullopt);
    }

    // Carries both a layout and a camera. The layout wins, so a test about the camera has to
    // remove the layout first.
    Scene full_scene() {
        Scene scene;
        scene.id = "s1";
        scene.name = "Full";
        scene.settings.theme = "scene";
        // The relative path resolves to media/logo.png in the data folder, the file SetUp writes.
        scene.props = {PropItem{.id = "logo", .kind = "image", .path = "logo.png"}};
        scene.lower_third_data = LowerThirdNameplate{.name = "Ada"};
        scene.lower_third_template = json::parse(R"({"id": "t1"})").value();
        scene.layout = SceneLayout{.zones = {SceneZone{.id = "z1", .item = camera_item("cam-1")}}};
        scene.camera = camera_item("cam-9");
        scene.created_at = 1;
        return scene;
    }
    Result<AppliedScene> apply(std::string const& id, std::optional<std::string> source = std::nullopt) {
        return apply_stored_scene(*store, *storage, *target, id, source);
    }
    std::string stored(char const* key) { return kv_get(store->db(), key).value().value_or("<none>"); }

    std::shared_ptr<DisplayState> display;
    std::shared_ptr<FaultyTarget> target;
    std::unique_ptr<FaultyStorage> storage;
};

TEST_F(LiveSceneApplication, the_look_is_announced_under_the_display_lock) {
    ASSERT_TRUE(save_scene(*store, full_scene()));
    std::mutex seen_mutex;
    std::vector<std::string> under_lock;
    std::vector<std::string> after_release;
    // The subscriber watches the three announcements that make up the look. Go-live events are
    // skipped, since the test makes no claim about the lock for them.
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const&) {
        if (name != events::SETTINGS_CHANGED && name != events::PROPS_UPDATE &&
            name != events::LOWER_THIRD_UPDATE)
            return;
        // Asked from another thread: is the display lock held while this is announced?
        bool held = false;
        // The thread that holds a mutex cannot learn anything by trying it again: a plain mutex
        // makes that undefined and a recursive one simply grants it. A second thread gets a true
        // answer.
        std::thread probe([&] {
            // Uses try_lock because lock would wait for the announcing thread, which is itself
            // waiting in join below.
            held = !display->operation_lock().try_lock();
            // A successful try has taken the lock, and it must be given back by the same thread
            // before that thread ends.
            if (!held) display->operation_lock().unlock();
        });
        // The join comes before held is read, so the two threads never touch it at the same time.
        probe.join();
        std::lock_guard lock(seen_mutex);
        (held ? under_lock : after_release).push_back(std::string(name));
    });
    ASSERT_TRUE(apply("s1"));
    std::lock_guard lock(seen_mutex);
    EXPECT_EQ(under_lock,
              (std::vector<std::string>{"settings-changed", "props-update", "lower-third-update"}));
    EXPECT_TRUE(after_release.empty());
}

TEST_F(LiveSceneApplication, a_scene_goes_live_on_the_display_state_and_the_live_settings) {
    ASSERT_TRUE(save_scene(*store, full_scene()));
    // Taken after the scene is saved and just before applying, so the difference of three below
    // belongs to the application alone.
    auto revision = display->revision();
    EventRecorder recorder;
    ASSERT_TRUE(apply("s1", "phone-1"));

    auto live = display->live().value();
    auto const* composition = std::get_if<SceneCompositionData>(&live);
    ASSERT_NE(composition, nullptr);
    EXPECT_EQ(composition->scene_id, "s1");
    // A composition is staged before it is committed, so both places end up with the same item and
    // the old staged verse is gone.
    EXPECT_EQ(display->staged(), display->live());
    EXPECT_EQ(display->revision(), revision + 3);  // stage, commit, the look
    EXPECT_EQ(store->live_settings().current().theme, "scene");
    // The line above checks the live copy and this one the database; an application has to change
    // both.
    EXPECT_EQ(load_settings(*store).value().theme, "scene");
    EXPECT_EQ(display->props(), full_scene().props);
    EXPECT_EQ(stored(PROPS_KEY), json::to_pretty(full_scene().props));
    EXPECT_EQ(display->lower_third_owner(), "s1");
    EXPECT_EQ(display->lower_third().value()["data"]["data"]["name"], "Ada");

    // The go-live events first, then the look, then the devices hear the lower third.
    EXPECT_EQ(names_of(recorder),
              (std::vector<std::string>{"item-staged", "remote:staged.changed", "live-item-update",
                                        "remote:live.changed", "settings-changed", "props-update",
                                        "lower-third-update", "remote:lower_third.changed"}));
    // Every publication, the go-live ones included, names the device that applied it.
    for (auto const& event : recorder.named(events::REMOTE_PUBLISH))
        EXPECT_EQ(event.payload["source"], "phone-1") << event.payload["kind"];
    // The lower third is the last remote publication, after the staged and live ones, so back()
    // picks it.
    auto published = recorder.named(events::REMOTE_PUBLISH).back().payload;
    EXPECT_EQ(published["payload"]["lower_third"], display->lower_third().value());

    // Anything else going live ends the scene's lower third.
    NoOutputChange outputs;
    // The lower third now belongs to scene "s1", so a verse going live takes it away together with
    // its owner. The one from SetUp had no owner and would have stayed.
    go_live_item_core(*display, outputs, verse_item(), std::nullopt);
    EXPECT_FALSE(display->lower_third().has_value());
    EXPECT_FALSE(display->lower_third_owner().has_value());
}

TEST_F(LiveSceneApplication, a_failure_at_any_step_leaves_the_real_state_as_it_was_and_emits_nothing) {
    struct Case {
        char const* name;
        // Runs after the full scene has been saved and before the state is recorded, so whatever
        // it writes belongs to the expected "before".
        std::function<void(LiveSceneApplication&)> arrange;
        std::string id;
        std::string error;
    };
    // The rows follow the order of the steps: finding the scene, checking its pictures, reading
    // the old values, storing the new ones, going live. The id "S1" differs from the saved "s1"
    // only in case and is not found.
    Case const cases[] = {
        {"scene table unreadable", [](LiveSceneApplication& t) { t.break_table("scenes"); }, "s1",
         "no such table: scenes"},
        {"unknown id", [](LiveSceneApplication&) {}, "S1", "Scene 'S1' not found"},
        {"prop picture outside the data folder",
         [](LiveSceneApplication& t) {
             auto scene = t.full_scene();
             scene.props[0].path = "../../outside.png";
             // Written as a raw document instead of through save_scene, so it is the application
             // that has to notice the path.
             ASSERT_TRUE(upsert_document(t.store->db(), DocumentTable::Scenes, "s1", json::to_pretty(scene)));
         },
         "s1", "Prop path must be inside the app data folder: ../../outside.png"},
        {"stored settings unreadable",
         [](LiveSceneApplication& t) { t.storage->failing = FaultyStorage::Step::LoadSettings; }, "s1",
         "settings unreadable"},
        {"stored props unreadable",
         [](LiveSceneApplication& t) { t.storage->failing = FaultyStorage::Step::ReadProps; }, "s1",
         "props unreadable"},
        {"settings not stored",
         [](LiveSceneApplication& t) { t.storage->failing = FaultyStorage::Step::SaveSettings; }, "s1",
         "settings not written"},
        {"props not stored",
         [](LiveSceneApplication& t) { t.storage->failing = FaultyStorage::Step::StoreProps; }, "s1",
         "props not written"},
        {"composition not committed",
         [](LiveSceneApplication& t) { t.target->failing = FaultyTarget::Step::SendLive; }, "s1",
         "Could not commit staged item"},
        {"camera not taken live",
         [](LiveSceneApplication& t) {
             auto scene = t.full_scene();
             // With the layout in place the composition would be sent and the GoLive fault never
             // reached. Saving under the same id replaces the scene stored before.
             scene.layout.reset();
             ASSERT_TRUE(save_scene(*t.store, scene));
             t.target->failing = FaultyTarget::Step::GoLive;
         },
         "s1", "camera refused"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework calls SetUp once for the whole test, so the loop repeats it.
        // Otherwise a broken table or a fault from one case would decide the result of the next.
        SetUp();
        ASSERT_TRUE(save_scene(*store, full_scene()));
        c.arrange(*this);
        // Recorded after arrange, because some cases write to the database there.
        auto settings_text = stored(SETTINGS_KEY);
        auto props_text = stored(PROPS_KEY);
        auto snapshot = json::to_value(display->snapshot());
        auto owner = display->lower_third_owner();
        EventRecorder recorder;

        auto applied = apply(c.id, "phone-1");
        // "<applied>" matches none of the expected errors, so an application that wrongly succeeds
        // fails here with a readable text.
        EXPECT_EQ(applied ? "<applied>" : applied.error().message, c.error);
        EXPECT_EQ(stored(SETTINGS_KEY), settings_text);
        EXPECT_EQ(stored(PROPS_KEY), props_text);
        // Live, staged, settings, lower third, props and revision at once.
        EXPECT_EQ(json::to_value(display->snapshot()), snapshot);
        EXPECT_EQ(store->live_settings().current().theme, "before");
        EXPECT_EQ(display->lower_third_owner(), owner);
        EXPECT_TRUE(names_of(recorder).empty());
    }
}

TEST_F(LiveSceneApplication, a_settings_save_never_lands_between_the_stored_and_the_live_copy) {
    ASSERT_TRUE(save_scene(*store, full_scene()));
    PresentationSettings operator_choice;
    operator_choice.theme = "operator";
    std::thread saver;
    // Written by the saving thread and read by the applying one while both run, hence atomic.
    std::atomic<bool> saved{false};
    // The operator saves while the scene's settings are stored but not yet live; the
    // save waits for the application and so comes last everywhere.
    storage->after_store_props = [&] {
        // Started inside the hook but joined after apply returns. Joining here would never end:
        // the save waits for a lock that the application holds until it is done.
        saver = std::thread([&] {
            ASSERT_TRUE(save_settings(*store, operator_choice, &display->revision_counter(),
                                      announce_settings_saved));
            saved = true;
        });
        // Gives the save time to reach the lock. If the thread starts late, saved is still false,
        // so a slow machine cannot make this check fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(saved.load());
    };
    EventRecorder recorder;
    ASSERT_TRUE(apply("s1"));
    // Waits for the save to finish before its results are read, and before the local values it
    // refers to go out of scope.
    saver.join();
    EXPECT_EQ(load_settings(*store).value().theme, "operator");
    EXPECT_EQ(store->live_settings().current().theme, "operator");
    // The scene's change comes first and the operator's second. The count is asserted because the
    // next line reads index 1.
    auto changes = recorder.named(events::SETTINGS_CHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].payload["theme"], "operator");
}

TEST_F(LiveSceneApplication, lower_thirds_belong_to_the_scene_live_when_shown) {
    struct Case {
        char const* name;
        DisplayItem live_when_shown;
        std::optional<std::string> owner;
        bool kept_after_a_verse;
    };
    // Over composition "s7" the lower third gets the owner "s7" and goes when a verse replaces the
    // composition. Over a verse it has no owner and stays through the next verse.
    Case const cases[] = {
        {"over a composition", composition_item("s7"), "s7", false},
        {"over a verse", verse_item(), std::nullopt, true},
    };
    NoOutputChange outputs;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        go_live_item_core(*display, outputs, c.live_when_shown, std::nullopt);
        // Read after the item went live, so the expected step of one counts the lower third alone.
        auto revision = display->revision();
        EventRecorder recorder;
        // The null template is kept as an explicit null in the shown value, as the expected JSON
        // below spells out.
        target->show_lower_third(LowerThirdFreeText{.text = "hi"}, Json(nullptr), "phone-2");
        EXPECT_EQ(display->revision(), revision + 1);
        EXPECT_EQ(display->lower_third_owner(), c.owner);
        auto shown =
            json::parse(R"({"data": {"kind": "FreeText", "data": {"text": "hi"}}, "template": null})");
        EXPECT_EQ(target->current_lower_third(), shown.value());
        EXPECT_EQ(names_of(recorder),
                  (std::vector<std::string>{"lower-third-update", "remote:lower_third.changed"}));
        auto published = recorder.named(events::REMOTE_PUBLISH)[0].payload;
        EXPECT_EQ(published["payload"]["lower_third"], shown.value());
        EXPECT_EQ(published["source"], "phone-2");

        go_live_item_core(*display, outputs, verse_item(), std::nullopt);
        EXPECT_EQ(display->lower_third().has_value(), c.kept_after_a_verse);
    }

    // Hiding when nothing is shown still counts and tells everyone.
    target->hide_lower_third(std::nullopt);
    // The last case left its lower third up and the hide above removed it, so the hide below has
    // nothing to take away and still raises the revision by one.
    auto revision = display->revision();
    EventRecorder recorder;
    target->hide_lower_third(std::nullopt);
    EXPECT_EQ(display->revision(), revision + 1);
    EXPECT_EQ(recorder.named(events::LOWER_THIRD_UPDATE)[0].payload, Json(nullptr));
    EXPECT_EQ(recorder.named(events::REMOTE_PUBLISH)[0].payload["payload"],
              json::parse(R"({"lower_third": null})").value());
}

// Arrays nested `levels` deep: [[...]].
Json nested(int levels) {
    Json value = Json::array();
    // Starts at 1 because the empty array is the first level already: nested(1) is [], nested(3)
    // is [[[]]]. Zero also gives [].
    for (int level = 1; level < levels; ++level) value = Json::array({value});
    return value;
}

DisplayItem slide_with_theme(Json theme) {
    return DisplayItem(CustomSlideData{.presentation_id = "p", .theme = std::move(theme)});
}

// A slide's theme lies three levels inside the slide item and seven inside a zone of a
// composition or a scene: 121 levels of theme reach the reader's 127 exactly.
TEST_F(LiveSceneApplication, an_item_routed_into_a_zone_never_makes_a_scene_its_reader_refuses) {
    Scene scene;
    scene.id = "deep";
    scene.name = "Deep";
    // The Slide source makes the zone take over a slide that goes live, so the composition stays
    // live with the slide inside it.
    scene.layout = SceneLayout{
        .zones = {SceneZone{.id = "z", .item = camera_item("c"), .source = SceneZoneSource::Slide}}};
    ASSERT_TRUE(save_scene(*store, scene));
    struct Case {
        int theme_levels;
        bool routed;
    };
    // The theme's outermost array is itself the seventh level in a zone, so 121 levels end at 6 +
    // 121 = 127 and fit, while 122 end at 128. In the slide alone 122 levels end at 2 + 122 = 124,
    // so that slide can still go live by itself.
    for (Case const c : {Case{121, true}, Case{122, false}}) {
        SCOPED_TRACE(c.theme_levels);
        // Applied again for both cases, because the slide can be routed only while a composition
        // with a slide zone is live.
        ASSERT_TRUE(apply("deep"));
        NoOutputChange outputs;
        go_live_item_core(*display, outputs, slide_with_theme(nested(c.theme_levels)), std::nullopt);
        auto live = display->live().value();
        // A slide that does not fit is not lost: it replaces the composition as the live item.
        ASSERT_EQ(std::holds_alternative<SceneCompositionData>(live), c.routed);

        std::string const name = "Captured " + std::to_string(c.theme_levels);
        // With the routed slide the capture takes a layout at the depth limit. In the other case
        // the live item is no composition, so the deep slide does not enter the scene.
        auto captured = capture_scene(*store, *target, name, std::nullopt);
        ASSERT_TRUE(captured) << captured.error().message;
        // Listing has to read the stored text back, so finding the name proves that the capture
        // can be read and not merely that it was written.
        auto listed = load_scenes(*store).value();
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](Scene const& kept) {
            return kept.name == name;
        })) << "a stored capture is listed again";
    }

    // A scene built in memory past the limit is refused with the reader's own words.
    scene.id.clear();
    scene.name = "Too deep";
    // Puts the 122 levels straight into the zone, bypassing the routing that kept them out above,
    // so that save_scene itself has to refuse.
    scene.layout->zones[0].item = slide_with_theme(nested(122));
    auto saved = save_scene(*store, scene);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with("The scene cannot be stored: recursion limit exceeded"))
        << saved.error().message;
}

}  // namespace
}  // namespace qv
