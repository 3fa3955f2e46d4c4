// Fixtures of the scene tests: a fresh data folder with an in-memory
// application database, a way to make the database fail, and the fakes of the
// display state and of the stored settings and props, each able to fail one step.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_folder.hpp"
#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "model/display_item.hpp"
#include "output/scene_target.hpp"
#include "store/database.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_open.hpp"

namespace qv::testing {

// Members are destroyed in reverse order, so store is released before folder removes the directory
// that was handed to it. Keep that order when adding members.
class SceneStoreFixture : public ::testing::Test {
public:
    // Each test gets a new store, so a table dropped by break_table is there again for the next
    // test.
    void SetUp() override { store = MUST(open_memory_store(folder.path())); }

    // Makes every later statement on `table` fail with SQLite's own text.
    void break_table(std::string const& table) {
        // The statement has to run on the store's own connection, because an ordinary in-memory
        // SQLite database can be seen only by the connection that opened it.
        auto connection = store->db().lock();
        // A table name cannot be bound as an SQL parameter, so it is spliced into the text and
        // must be a plain identifier. A failed ASSERT leaves only this helper; the calling test
        // goes on.
        ASSERT_TRUE(execute_script(connection.handle(), ("DROP TABLE " + table + ";").c_str()));
    }

    TempFolder folder;
    std::shared_ptr<MediaScheduleStore> store;
};

// The stored settings and props, as SceneStorage sees them.
class FakeStorage final : public SceneStorage {
public:
    enum class Step { None, LoadSettings, ReadProps, SaveSettings, StoreProps };
    // The chosen step fails on every call until this is set back to None, and it fails before the
    // fake changes anything, so the stored values stay as they were.
    Step failing = Step::None;
    bool restores_fail = false;  // putting settings or props back fails too

    PresentationSettings settings;
    // Without a value nothing was ever stored, which differs from the text of an empty list.
    std::optional<std::string> props_text;

    Result<PresentationSettings> load_settings() override {
        if (failing == Step::LoadSettings) return Error::database("settings unreadable");
        return settings;
    }
    Result<void> save_settings(PresentationSettings const& next) override {
        if (failing == Step::SaveSettings) return Error::database("settings not written");
        // Saving and putting back use the same method, so the theme name "before" marks the old
        // settings. With restores_fail set, saving a theme "after" succeeds, and the later save of
        // "before" ends in "disk full".
        if (restores_fail && next.theme == "before") return Error::database("disk full");
        settings = next;
        return {};
    }
    Result<StoredProps> read_props() override {
        if (failing == Step::ReadProps) return Error::database("props unreadable");
        // Hands out the raw text, not parsed props, so that restore_props can put back exactly
        // what was there.
        return StoredProps{.text = props_text};
    }
    Result<void> store_props(std::vector<PropItem> const& props) override {
        if (failing == Step::StoreProps) return Error::database("props not written");
        props_text = json::to_pretty(props);
        return {};
    }
    Result<void> restore_props(StoredProps const& stored) override {
        if (restores_fail) return Error::database("disk full");
        // Restoring a StoredProps without text clears the props again, as before the first
        // store_props.
        props_text = stored.text;
        return {};
    }
};

// The primary display state, as SceneTarget sees it.
class FakeTarget final : public SceneTarget {
public:
    enum class Step { None, SendLive, GoLive };
    Step failing = Step::None;

    DisplayLook look;
    std::optional<DisplayItem> staged;
    // Set by replace_look and cleared by hide_lower_third; show_lower_third leaves it alone.
    std::optional<std::string> lower_third_owner;
    // Goes up with each change of the look, so a test can tell from the difference which calls
    // were made.
    std::uint64_t revision = 0;
    struct Publication {
        // No value here records that the lower third was taken down.
        std::optional<Json> lower_third;
        std::optional<std::string> source_device;
    };
    std::vector<Publication> published;

    DisplayLook current_look() override { return look; }
    Result<void> send_live(DisplayItem item, std::optional<std::string> const&) override {
        if (failing == Step::SendLive) return Error::internal("Could not commit staged item");
        // The item is copied here and moved on the next line; the other way round, staged would
        // receive a moved-from item.
        staged = item;
        look.live_item = std::move(item);
        // Counts two steps, since both the staged and the live item change: from 5 it goes to 7,
        // where go_live would give 6.
        revision += 2;
        return {};
    }
    Result<void> go_live(DisplayItem item, std::optional<std::string> const&) override {
        if (failing == Step::GoLive) return Error::internal("camera refused");
        look.live_item = std::move(item);
        revision += 1;
        return {};
    }
    // Swaps settings, props and lower third in one revision and leaves the live item alone. It
    // reports through the event functions and adds nothing to published.
    void replace_look(SceneLook next) override {
        look.settings = std::move(next.settings);
        look.props = std::move(next.props);
        look.lower_third = std::move(next.lower_third);
        lower_third_owner = std::move(next.lower_third_owner);
        revision += 1;
        // The events go out after the whole look is in place and read from look, because next has
        // been moved from. A missing lower third is sent as JSON null.
        emit_settings_changed(events::SETTINGS_CHANGED, look.settings);
        emit_props_update(events::PROPS_UPDATE, look.props);
        emit_lower_third_update(look.lower_third ? *look.lower_third : Json(nullptr));
    }
    void publish_lower_third(std::optional<Json> const& lower_third,
                             std::optional<std::string> const& source_device) override {
        // Only records the call: neither the look nor the revision changes.
        published.push_back({lower_third, source_device});
    }
    void show_lower_third(LowerThirdData data, Json lt_template,
                          std::optional<std::string> const& source_device) override {
        Json shown = Json::object();
        shown["data"] = json::to_value(data);
        shown["template"] = std::move(lt_template);
        // Copied, not moved, because the same object is recorded in published below.
        look.lower_third = shown;
        revision += 1;
        published.push_back({shown, source_device});
    }
    void hide_lower_third(std::optional<std::string> const& source_device) override {
        look.lower_third.reset();
        lower_third_owner.reset();
        revision += 1;
        published.push_back({std::nullopt, source_device});
    }
    std::optional<Json> current_lower_third() override { return look.lower_third; }
};

// A phone or webcam picture, and John 3:16, as the scenes take them.
inline DisplayItem camera_item(std::string device) {
    return DisplayItem(CameraBackground{.device_id = std::move(device)});
}

inline DisplayItem verse_item() {
    return DisplayItem(Verse{.book = "John", .chapter = 3, .verse = 16, .text = "For God", .version = "KJV"});
}

}  // namespace qv::testing
