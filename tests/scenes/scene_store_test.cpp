// The scene library on its table: filled-in ids and times, trimmed names, the
// list order, damaged rows, the "scenes-changed" event and concurrent saves.
#include "output/scene_store.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "../events/event_recorder.hpp"
#include "base/ascii_text.hpp"
#include "base/time.hpp"
#include "events/event_names.hpp"
#include "scenes_test_support.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

using testing::EventRecorder;

// The fixed non-zero time is stored as given. A test that wants the store to fill in the time sets
// created_at to 0, and one that wants a new id passes an empty one.
Scene make_scene(std::string id, std::string name) {
    Scene scene;
    scene.id = std::move(id);
    scene.name = std::move(name);
    scene.created_at = 1700000000;
    return scene;
}

class SceneStore : public testing::SceneStoreFixture {
protected:
    // Gives name#id pairs in list order, such as "One#a,Three#c". Unreadable rows are left out,
    // and each call logs them afresh.
    std::string listed_names() {
        std::string out;
        // The list is held in a local because looping straight over value() of a temporary result
        // could leave a dangling reference before C++23.
        auto scenes = load_scenes(*store).value();
        for (auto const& scene : scenes) out += (out.empty() ? "" : ",") + scene.name + "#" + scene.id;
        return out;
    }
    // Goes to the table and not through load_scenes, so it does not depend on a row being readable
    // as a scene.
    std::size_t rows() { return load_documents(store->db(), DocumentTable::Scenes).value().size(); }
};

TEST_F(SceneStore, a_new_scene_gets_a_uuid_and_the_time_which_later_saves_keep) {
    // Taken before the save, so the time can be bounded from both sides even if the clock moves on
    // a second in between.
    auto before = unix_now_secs();
    auto fresh = make_scene("", "Morning");
    fresh.created_at = 0;
    auto first = save_scene(*store, fresh).value();
    // Has to stop the test on failure, since a character is indexed next. Position 14 follows 8
    // digits, a dash, 4 digits and a dash, and holds the UUID version.
    ASSERT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id, ascii_lower(first.id));
    EXPECT_EQ(first.id[14], '4');
    EXPECT_GE(first.created_at, before);
    EXPECT_LE(first.created_at, unix_now_secs());

    // Saving under the id handed out earlier replaces the row, so the count stays at 1 and only
    // the name changes.
    auto again = first;
    again.name = "Evening";
    auto stored = save_scene(*store, again).value();
    EXPECT_EQ(stored.id, first.id);
    EXPECT_EQ(stored.created_at, first.created_at);
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(listed_names(), "Evening#" + first.id);
}

TEST_F(SceneStore, names_are_trimmed_and_an_empty_one_stores_nothing_and_sends_nothing) {
    EventRecorder recorder;
    EXPECT_EQ(save_scene(*store, make_scene("s1", "  Morning  ")).value().name, "Morning");
    // Trimming has to reach white space outside ASCII too; the third blank name below tests the
    // same for refusals.
    EXPECT_EQ(save_scene(*store, make_scene("s2", "\xC2\xA0Noon\xE3\x80\x80\t")).value().name, "Noon");
    for (auto const* blank : {"   ", "", "\xE2\x80\x83\n"}) {
        SCOPED_TRACE(blank);
        EXPECT_EQ(save_scene(*store, make_scene("s3", blank)).error().message, "Scene name is required.");
    }
    // Only "s1" and "s2" were stored. The three tries for "s3" added neither a row nor an event.
    EXPECT_EQ(rows(), 2u);
    EXPECT_EQ(recorder.named(events::SCENES_CHANGED).size(), 2u);
}

TEST_F(SceneStore, the_list_is_ordered_by_lower_cased_name_then_id) {
    // The ids are saved out of order, so neither saving order nor id order alone gives the
    // expected list. The three spellings of "alpha" tie once lower-cased and fall back to a, b, f.
    // "Äpfel" comes last because its first UTF-8 byte is above every ASCII letter.
    ASSERT_TRUE(save_scene(*store, make_scene("c", "beta")));
    ASSERT_TRUE(save_scene(*store, make_scene("b", "Alpha")));
    ASSERT_TRUE(save_scene(*store, make_scene("a", "alpha")));
    ASSERT_TRUE(save_scene(*store, make_scene("d", "alph")));
    ASSERT_TRUE(save_scene(*store, make_scene("e", "Äpfel")));
    ASSERT_TRUE(save_scene(*store, make_scene("f", "alpha")));
    EXPECT_EQ(listed_names(), "alph#d,alpha#a,Alpha#b,alpha#f,beta#c,Äpfel#e");
}

TEST_F(SceneStore, an_unreadable_row_is_skipped_with_a_log_line_and_can_be_replaced_or_deleted) {
    ASSERT_TRUE(save_scene(*store, make_scene("a", "One")));
    ASSERT_TRUE(save_scene(*store, make_scene("c", "Three")));
    // Row "b" becomes valid JSON that lacks one field, and row "d" is no JSON at all. The copied
    // text still holds the id "a", so the 'b' in the log line must come from the row's key.
    auto stored = json::parse(load_document(store->db(), DocumentTable::Scenes, "a").value().value()).value();
    stored.erase("created_at");
    ASSERT_TRUE(upsert_document(store->db(), DocumentTable::Scenes, "b", json::write_pretty(stored)));
    ASSERT_TRUE(upsert_document(store->db(), DocumentTable::Scenes, "d", "{not json"));

    // Recording starts after the set-up, and the list is read once before the messages are
    // counted, because a second reading would log both rows again.
    EventRecorder recorder;
    EXPECT_EQ(listed_names(), "One#a,Three#c");
    auto messages = recorder.log_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].substr(0, 40), "Scenes: skipped the unreadable scene 'b'");
    EXPECT_NE(messages[0].find("missing field `created_at`"), std::string::npos);

    // A good save over "b" repairs it, and "d" can be deleted though it cannot be read. Of four
    // rows, three remain.
    ASSERT_TRUE(save_scene(*store, make_scene("b", "Two")));
    ASSERT_TRUE(delete_scene(*store, "d"));
    EXPECT_EQ(listed_names(), "One#a,Three#c,Two#b");
    EXPECT_EQ(rows(), 3u);
}

TEST_F(SceneStore, stored_and_sent_forms_carry_all_nine_keys_in_order) {
    auto scene = make_scene("s1", "Look");
    ASSERT_TRUE(save_scene(*store, scene));
    // The stored text is indented and the sent one compact, with the same key order. The contents
    // of settings are skipped by checking only the parts before and after them.
    auto text = load_document(store->db(), DocumentTable::Scenes, "s1").value().value();
    EXPECT_EQ(text.substr(0, 46), "{\n  \"id\": \"s1\",\n  \"name\": \"Look\",\n  \"settings\"");
    EXPECT_NE(text.find("\"props\": [],\n  \"lower_third_data\": null,\n  \"lower_third_template\": null,\n"
                        "  \"camera\": null,\n  \"layout\": null,\n  \"created_at\": 1700000000\n}"),
              std::string::npos);
    auto compact = json::to_compact(load_scenes(*store).value().at(0));
    EXPECT_EQ(compact.substr(0, 37), R"({"id":"s1","name":"Look","settings":{)");
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_NE(
        compact.find(
            R"("props":[],"lower_third_data":null,"lower_third_template":null,"camera":null,"layout":null,"created_at":1700000000})"),
        std::string::npos);
}

TEST_F(SceneStore, every_change_sends_the_fresh_list_and_a_failed_one_sends_nothing) {
    EventRecorder recorder;
    ASSERT_TRUE(save_scene(*store, make_scene("b", "Second")));
    ASSERT_TRUE(save_scene(*store, make_scene("a", "First")));
    // Deleting an unknown id still counts as a change and sends the list, which makes this the
    // third event.
    ASSERT_TRUE(delete_scene(*store, "nobody"));
    auto sent = recorder.named(events::SCENES_CHANGED);
    ASSERT_EQ(sent.size(), 3u);
    // Each event carries the list as it stood at that moment: one scene after the first save, two
    // by the third event.
    EXPECT_EQ(sent[0].payload.size(), 1u);
    EXPECT_EQ(sent[2].payload, json::to_value(load_scenes(*store).value()));
    EXPECT_EQ(sent[2].payload[0]["name"], "First");

    auto outside = make_scene("c", "Outside");
    outside.props.push_back(PropItem{.id = "p", .kind = "image", .path = "/etc/hostname"});
    EXPECT_EQ(save_scene(*store, outside).error().message,
              "Prop path must be inside the app data folder: /etc/hostname");
    // One zone over the limit is enough to be refused. Only the first 30 characters of the
    // sentence are compared.
    auto crowded = make_scene("d", "Crowded");
    crowded.layout =
        SceneLayout{.zones = std::vector<SceneZone>(MAX_SCENE_ZONES + 1,
                                                    SceneZone{.id = "z", .item = DisplayItem(TimerData{})})};
    EXPECT_EQ(save_scene(*store, crowded).error().message.substr(0, 30), "The scene cannot be stored: A ");
    // This comes last because saving, deleting and listing all fail from here on. The final count
    // of 3 covers these failures and the two refused scenes above.
    break_table("scenes");
    EXPECT_EQ(save_scene(*store, make_scene("e", "Any")).error().message, "no such table: scenes");
    EXPECT_EQ(delete_scene(*store, "a").error().message, "no such table: scenes");
    EXPECT_EQ(load_scenes(*store).error().message, "no such table: scenes");
    EXPECT_EQ(recorder.named(events::SCENES_CHANGED).size(), 3u);
}

TEST_F(SceneStore, concurrent_saves_all_survive_and_the_last_event_shows_them_all) {
    constexpr int WRITERS = 6;
    constexpr int SAVES_EACH = 10;
    EventRecorder recorder;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < WRITERS; ++writer) {
        // The number is captured by value because the loop variable changes while the threads run.
        // The rest may be captured by reference, since the threads are joined before this scope
        // ends.
        writers.emplace_back([&, writer] {
            for (int save = 0; save < SAVES_EACH; ++save) {
                // Each writer reuses one name, and the empty id makes every save a new row: 6
                // times 10 gives 60. A failed assertion here leaves only this thread's function.
                ASSERT_TRUE(save_scene(*store, make_scene("", "Scene " + std::to_string(writer))));
            }
        });
    }
    for (auto& thread : writers) thread.join();
    auto sent = recorder.named(events::SCENES_CHANGED);
    ASSERT_EQ(sent.size(), static_cast<std::size_t>(WRITERS * SAVES_EACH));
    // Each save and its event have to keep the same order across threads. Otherwise a list read
    // earlier could be sent last and show fewer than 60 scenes.
    EXPECT_EQ(sent.back().payload.size(), static_cast<std::size_t>(WRITERS * SAVES_EACH));
    EXPECT_EQ(rows(), static_cast<std::size_t>(WRITERS * SAVES_EACH));
}

}  // namespace
}  // namespace qv
