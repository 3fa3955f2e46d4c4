// Figures for the scene library on a file database in /tmp (WAL) holding 500
// scenes of a realistic size (settings, four props, a lower third, three zones):
// list_scenes (load, decode, sort, wire form), "scenes-changed" (the same plus
// the delivery to one listener that writes the payload as the shell does), a
// save, and an application against fakes of the display and against the real
// display state and database (back-end time only).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "events/event_bus.hpp"
#include "output/database_scene_storage.hpp"
#include "output/display_scene_target.hpp"
#include "output/scene_application.hpp"
#include "output/scene_store.hpp"
#include "store/live_settings.hpp"
#include "store/store_helpers.hpp"
#include "store/store_startup.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int SCENE_COUNT = 500;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_path = pattern;
    }
    ~TempFolder() { fs::remove_all(m_path); }
    fs::path const& path() const { return m_path; }

private:
    fs::path m_path;
};

Scene sample_scene(int index) {
    Scene scene;
    scene.id = "scene-" + std::to_string(index);
    scene.name = (index % 2 ? "Sunday " : "sunday ") + std::to_string(SCENE_COUNT - index);
    scene.settings.theme = "navy";
    for (int prop = 0; prop < 4; ++prop) {
        scene.props.push_back(PropItem{.id = "prop-" + std::to_string(prop),
                                       .kind = "clock",
                                       .text = "HH:mm:ss",
                                       .color = "#ffffff",
                                       .x = 5.0 * prop,
                                       .y = 80.0,
                                       .w = 10.0,
                                       .h = 5.0});
    }
    scene.lower_third_data = LowerThirdNameplate{.name = "Pastor Ada Lovelace", .title = "Lead pastor"};
    scene.lower_third_template = Json{{"id", "t1"}, {"name", "Main"}, {"bgType", "solid"}, {"bgOpacity", 85}};
    SceneLayout layout;
    for (int zone = 0; zone < 3; ++zone) {
        layout.zones.push_back(
            SceneZone{.id = "zone-" + std::to_string(zone),
                      .item = DisplayItem(CameraBackground{.device_id = "cam-" + std::to_string(zone)}),
                      .w = 0.5,
                      .h = 0.5});
    }
    scene.layout = std::move(layout);
    scene.created_at = 1700000000;
    return scene;
}

struct Library {
    TempFolder folder;
    std::shared_ptr<MediaScheduleStore> store;

    Library() {
        store = open_media_schedule_store_at_start(folder.path()).value();
        for (int index = 0; index < SCENE_COUNT; ++index) {
            if (!store_scene(*store, sample_scene(index))) std::abort();
        }
    }
};

class NullStorage final : public SceneStorage {
public:
    Result<PresentationSettings> load_settings() override { return settings; }
    Result<void> save_settings(PresentationSettings const& next) override {
        settings = next;
        return {};
    }
    Result<StoredProps> read_props() override { return StoredProps{.text = text}; }
    Result<void> store_props(std::vector<PropItem> const& props) override {
        text = json::to_pretty(props);
        return {};
    }
    Result<void> restore_props(StoredProps const& stored) override {
        text = stored.text;
        return {};
    }
    PresentationSettings settings;
    std::optional<std::string> text;
};

class NullTarget final : public SceneTarget {
public:
    DisplayLook current_look() override { return {}; }
    Result<void> send_live(DisplayItem item, std::optional<std::string> const&) override {
        live = std::move(item);
        return {};
    }
    Result<void> go_live(DisplayItem item, std::optional<std::string> const&) override {
        live = std::move(item);
        return {};
    }
    void replace_look(SceneLook look) override { last = std::move(look); }
    void publish_lower_third(std::optional<Json> const&, std::optional<std::string> const&) override {}
    void show_lower_third(LowerThirdData, Json, std::optional<std::string> const&) override {}
    void hide_lower_third(std::optional<std::string> const&) override {}
    std::optional<Json> current_lower_third() override { return std::nullopt; }
    std::optional<DisplayItem> live;
    SceneLook last;
};

void BM_ListScenes500(benchmark::State& state) {
    Library library;
    for (auto _ : state) {
        auto wire = json::to_value(load_scenes(*library.store).value());
        benchmark::DoNotOptimize(wire);
    }
}
BENCHMARK(BM_ListScenes500)->Unit(benchmark::kMillisecond);

// The back end's share: load, decode, sort and the payload value, with nobody
// listening.
void BM_ScenesChanged500(benchmark::State& state) {
    Library library;
    for (auto _ : state) emit_scenes_changed(*library.store);
}
BENCHMARK(BM_ScenesChanged500)->Unit(benchmark::kMillisecond);

// The same with one listener that writes the payload as text, as the shell does
// before it hands the event to a window.
void BM_ScenesChanged500Delivered(benchmark::State& state) {
    Library library;
    std::size_t written = 0;
    auto listener = event_bus().subscribe(
        [&](std::string_view, Json const& payload) { written += json::write_compact(payload).size(); });
    for (auto _ : state) emit_scenes_changed(*library.store);
    benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_ScenesChanged500Delivered)->Unit(benchmark::kMillisecond);

void BM_SaveSceneAmong500(benchmark::State& state) {
    Library library;
    auto scene = sample_scene(SCENE_COUNT / 2);
    for (auto _ : state) benchmark::DoNotOptimize(save_scene(*library.store, scene).value());
}
BENCHMARK(BM_SaveSceneAmong500)->Unit(benchmark::kMillisecond);

void BM_ApplySceneAmong500(benchmark::State& state) {
    Library library;
    NullStorage storage;
    NullTarget target;
    for (auto _ : state) {
        auto applied = apply_stored_scene(*library.store, storage, target, "scene-250", std::nullopt);
        if (!applied) std::abort();
        benchmark::DoNotOptimize(applied);
    }
}
BENCHMARK(BM_ApplySceneAmong500)->Unit(benchmark::kMillisecond);

class NoOutputChange final : public OutputChangePublisher {
public:
    void publish_output_changed() const override {}
};

// The whole application on the real objects: the stored settings and props in the
// file database, the composition sent live on the primary display state, the look
// replaced, the window events and the remote publication, with one listener that
// writes every payload as text (as the shell does before handing it to a window).
void BM_ApplySceneOnDisplayState(benchmark::State& state) {
    Library library;
    auto display =
        DisplayState::create(std::shared_ptr<LiveSettings>(library.store, &library.store->live_settings()));
    DisplaySceneTarget target(display, std::make_shared<NoOutputChange>());
    DatabaseSceneStorage storage(*library.store);
    std::size_t written = 0;
    auto listener = event_bus().subscribe(
        [&](std::string_view, Json const& payload) { written += json::write_compact(payload).size(); });
    for (auto _ : state) {
        auto applied = apply_stored_scene(*library.store, storage, target, "scene-250", std::nullopt);
        if (!applied) std::abort();
        benchmark::DoNotOptimize(applied);
    }
    benchmark::DoNotOptimize(written);
}
BENCHMARK(BM_ApplySceneOnDisplayState)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
