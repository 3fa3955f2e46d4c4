// The current schedule and saved services: defaults, written forms, the
// service list's tolerance and order, and the protection of unreadable rows.
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <thread>

#include "base/time.hpp"
#include "store/schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::TempFolder;

// Exercises the current schedule, kept under one key, and the saved services, kept as one JSON
// document per row. Helpers build valid schedules, and damaged ones are planted by writing raw
// text straight into the database, past the checks of the store functions. Reading one schedule or
// service is strict and reports an error, while the service list fills gaps and passes over text
// that is not JSON. Saving over something unreadable first puts the old text into a file beside
// the data and adds a notice; if that copy fails, the save is refused and the old text stays.
Json verse_item() {
    return Json{
        {"type", "Verse"},
        {"data", {{"book", "John"}, {"chapter", 3}, {"verse", 16}, {"text", "For God"}, {"version", "KJV"}}}};
}

// Builds the schedule by reading JSON, so it can hold only what the reader accepts. Values that
// the reader refuses, such as an infinite opacity, must be put into the structs directly.
Schedule make_schedule(std::string id, std::string name, Json entries = Json::array()) {
    return json::from_value<Schedule>(Json{{"id", id}, {"name", name}, {"items", entries}}).value();
}

class ScheduleStore : public ::testing::Test {
protected:
    void SetUp() override { store = MUST(open_memory_store(dir.path())); }
    // Stores the text as it is, without parsing it, which is how the tests plant rows that
    // store_service would not write.
    void put_service(std::string const& id, std::string const& text) {
        ASSERT_TRUE(upsert_document(store->db(), DocumentTable::Services, id, text));
    }
    // Joins the names with a "|" after each, so one comparison checks both order and count, and an
    // empty text means that nothing is listed.
    std::string list_names() {
        std::string names;
        auto summaries = load_services(*store).value();
        for (auto const& summary : summaries) names += summary.name + "|";
        return names;
    }

    // Declared before the store, so it is destroyed after it and the folder outlives the store
    // that was opened on it.
    TempFolder dir;
    std::shared_ptr<MediaScheduleStore> store;
};

TEST_F(ScheduleStore, fresh_database_gives_the_default_schedule_and_no_services) {
    auto schedule = load_current_schedule(*store).value();
    EXPECT_EQ(schedule.id, "default");
    EXPECT_EQ(schedule.name, "Default Schedule");
    EXPECT_TRUE(schedule.items.empty());
    // The default is made up on loading and not written back, so the key is still absent
    // afterwards.
    EXPECT_FALSE(kv_get(store->db(), "schedule").value().has_value());
    EXPECT_TRUE(load_services(*store).value().empty());
}

TEST_F(ScheduleStore, entry_without_scene_comes_back_without_the_key) {
    auto schedule =
        make_schedule("s", "Sunday",
                      Json::array({Json{{"id", "e1"}, {"item", verse_item()}, {"scene_id", nullptr}},
                                   Json{{"id", "e2"}, {"item", verse_item()}, {"scene_id", "scene-1"}}}));
    ASSERT_TRUE(save_current_schedule(*store, schedule));
    auto stored = *kv_get(store->db(), "schedule").value();
    EXPECT_EQ(stored, json::to_pretty(schedule));
    auto value = json::to_value(load_current_schedule(*store).value());
    EXPECT_FALSE(value["items"][0].contains("scene_id"));
    EXPECT_EQ(value["items"][1]["scene_id"], "scene-1");
}

TEST_F(ScheduleStore, stored_schedule_that_does_not_read_is_an_error_not_the_default) {
    // Valid JSON, but without items. Giving the default here would hide the stored schedule from
    // the user, so the error must come through.
    ASSERT_TRUE(kv_set(store->db(), "schedule", R"({"id": "s", "name": "n"})"));
    auto loaded = load_current_schedule(*store);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message.rfind("missing field `items`", 0), 0u) << loaded.error().message;
}

TEST_F(ScheduleStore, saved_service_carries_updated_at_and_loads_without_it) {
    auto before = unix_now_secs();
    ASSERT_TRUE(store_service(
        *store, make_schedule("svc", "Sunday", Json::array({Json{{"id", "e"}, {"item", verse_item()}}}))));
    auto document = json::parse(*load_document(store->db(), DocumentTable::Services, "svc").value()).value();
    ASSERT_TRUE(document["updated_at"].is_number_unsigned());
    // Not strictly greater, because the time counts whole seconds and the save can fall into the
    // same second.
    EXPECT_GE(document["updated_at"].get<std::uint64_t>(), before);
    auto summaries = load_services(*store).value();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].item_count, 1u);
    EXPECT_EQ(summaries[0].updated_at, document["updated_at"].get<std::uint64_t>());
    auto loaded = json::to_value(find_service(*store, "svc").value());
    // The time belongs to the stored document and the summary; the loaded schedule has no such
    // field.
    EXPECT_FALSE(loaded.contains("updated_at"));
    EXPECT_EQ(loaded["name"], "Sunday");
}

TEST_F(ScheduleStore, list_sorts_by_lowered_name_keeping_row_order_for_ties) {
    put_service("a", R"({"id": "a", "name": "Alpha", "items": []})");
    put_service("b", R"({"id": "b", "name": "alpha", "items": []})");
    put_service("c", R"({"id": "c", "name": "beta", "items": []})");
    put_service("d", R"({"id": "d", "name": "Ärger", "items": []})");
    // "Alpha" and "alpha" are equal once lowered, so the row order decides. "Ärger" comes last
    // because names compare by their UTF-8 bytes and its first byte, c3, is greater than that of
    // "b", 62.
    EXPECT_EQ(list_names(), "Alpha|alpha|beta|Ärger|");
    ASSERT_TRUE(delete_service(*store, "a"));
    put_service("z", R"({"id": "z", "name": "Alpha", "items": []})");
    // Row "z" comes after row "b", so the tie now falls the other way.
    EXPECT_EQ(list_names(), "alpha|Alpha|beta|Ärger|");
}

TEST_F(ScheduleStore, list_fills_gaps_and_skips_text_that_is_not_json) {
    // Row 1 is not JSON and drops out. Row 5 is JSON but no object, so it stays, with an empty id
    // and the name "Untitled". Items are counted without being read as entries, so [1, 2] gives 2
    // and the number 5 gives 0. A time that is negative or has a fraction becomes 0.
    put_service("1", "not json");
    put_service("2", R"({"id": "2", "items": [1, 2]})");
    put_service("3", R"({"id": "3", "name": "Neg", "items": 5, "updated_at": -5})");
    put_service("4", R"({"id": "4", "name": "Frac", "items": [], "updated_at": 12.5})");
    put_service("5", "[1, 2]");
    put_service("6", R"({"id": "6", "items": []})");
    auto summaries = json::to_value(load_services(*store).value());
    // The three "Untitled" rows tie and keep their row order 2, 5, 6. The ids come from the
    // documents, not from the row keys, which is why row 5 shows an empty one.
    EXPECT_EQ(summaries, json::parse(R"([
        {"id": "4", "name": "Frac", "item_count": 0, "updated_at": 0},
        {"id": "3", "name": "Neg", "item_count": 0, "updated_at": 0},
        {"id": "2", "name": "Untitled", "item_count": 2, "updated_at": 0},
        {"id": "", "name": "Untitled", "item_count": 0, "updated_at": 0},
        {"id": "6", "name": "Untitled", "item_count": 0, "updated_at": 0}])")
                             .value());
    auto not_json = find_service(*store, "1");
    ASSERT_FALSE(not_json);
    EXPECT_NE(not_json.error().message.find(" at line 1 column "), std::string::npos);
    // The list shows this service as "Untitled", but opening it fails, since the name is required
    // there.
    auto no_name = find_service(*store, "6");
    ASSERT_FALSE(no_name);
    EXPECT_EQ(no_name.error().message.rfind("missing field `name`", 0), 0u) << no_name.error().message;
}

TEST_F(ScheduleStore, missing_service_is_not_found_and_its_delete_succeeds) {
    // Deleting what is not there counts as success, unlike looking it up.
    EXPECT_TRUE(delete_service(*store, "ghost"));
    auto loaded = find_service(*store, "ghost");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "Service 'ghost' not found");
}

TEST_F(ScheduleStore, appends_from_many_threads_keep_every_entry_and_never_bring_a_service_back) {
    ASSERT_TRUE(store_service(
        *store, make_schedule("svc", "Sunday", Json::array({{{"id", "e0"}, {"item", verse_item()}}}))));
    auto entry = [](std::string id) {
        return json::from_value<ScheduleEntry>(Json{{"id", std::move(id)}, {"item", verse_item()}}).value();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // A service is one JSON text, so adding an entry means reading, extending and rewriting
        // the whole of it. Unless the appends take turns, two threads could start from the same
        // text and one entry would be lost.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                EXPECT_TRUE(append_to_service(*store, "svc",
                                              entry("e" + std::to_string(t) + "-" + std::to_string(i))));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto stored = find_service(*store, "svc").value();
    // Four threads with ten entries each, plus "e0" from the start, make 41. Finding "e0" still in
    // front shows that new entries go to the end.
    EXPECT_EQ(stored.items.size(), 41u);
    EXPECT_EQ(stored.items.front().id, "e0");
    EXPECT_EQ(stored.name, "Sunday");

    ASSERT_TRUE(delete_service(*store, "svc"));
    // An append to a deleted service must fail and not create it anew, or a late append would undo
    // the deletion.
    auto appended = append_to_service(*store, "svc", entry("late"));
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().message, "Service 'svc' not found");
    EXPECT_EQ(list_names(), "");
}

TEST_F(ScheduleStore, unreadable_service_is_kept_aside_before_a_save_replaces_it) {
    // Items is a text instead of a list, so the row is valid JSON but does not read as a schedule.
    put_service("svc", R"({"id": "svc", "name": "Old", "items": "damaged"})");
    ASSERT_TRUE(store_service(*store, make_schedule("svc", "New")));
    EXPECT_EQ(find_service(*store, "svc").value().name, "New");
    ASSERT_EQ(store->startup_notices().size(), 1u);
    std::smatch match;
    // The match holds positions inside this string, so it has to be a named copy that lives as
    // long as the match is used.
    auto notice = store->startup_notices()[0];
    ASSERT_TRUE(
        std::regex_match(notice, match,
                         std::regex("The saved service \"svc\" could not be read before it was replaced. Its "
                                    "old copy was kept at \"(.*service\\.unreadable-[0-9]+\\.json)\"\\.")))
        << notice;
    // The copy holds the old text exactly as stored, not a rewritten form of it.
    EXPECT_EQ(testing_support::read_file(match[1].str()),
              R"({"id": "svc", "name": "Old", "items": "damaged"})");
}

TEST_F(ScheduleStore, unreadable_service_that_cannot_be_kept_aside_is_not_replaced) {
    auto data_dir = dir.path() / "gone";
    std::filesystem::create_directories(data_dir);
    auto own = MUST(open_memory_store(data_dir));
    // The database is in memory and keeps working without its folder, but the copy of the
    // unreadable row has nowhere to go.
    std::filesystem::remove_all(data_dir);
    ASSERT_TRUE(upsert_document(own->db(), DocumentTable::Services, "svc", "broken"));
    auto saved = store_service(*own, make_schedule("svc", "New"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message.rfind(
                  "The saved service \"svc\" cannot be read and could not be kept aside, so it "
                  "was not replaced: ",
                  0),
              0u)
        << saved.error().message;
    // Refusing the save leaves the old text as the single remaining copy, so it must still be
    // there unchanged.
    EXPECT_EQ(*load_document(own->db(), DocumentTable::Services, "svc").value(), "broken");
}

TEST_F(ScheduleStore, unreadable_current_schedule_is_kept_aside_before_a_save_replaces_it) {
    std::string const damaged = R"({"id": "cur", "name": "Old", "items": "damaged"})";
    ASSERT_TRUE(kv_set(store->db(), SCHEDULE_KEY, damaged));
    // Confirms that the planted text really is unreadable; otherwise the save below would replace
    // it without a copy.
    ASSERT_FALSE(load_current_schedule(*store));
    ASSERT_TRUE(save_current_schedule(*store, make_schedule("cur", "New")));
    EXPECT_EQ(load_current_schedule(*store).value().name, "New");
    ASSERT_EQ(store->startup_notices().size(), 1u);
    std::smatch match;
    auto notice = store->startup_notices()[0];
    ASSERT_TRUE(std::regex_match(
        notice, match,
        std::regex("The current schedule could not be read before it was replaced. Its old copy was kept at "
                   "\"(.*schedule\\.unreadable-[0-9]+\\.json)\"\\.")))
        << notice;
    EXPECT_EQ(testing_support::read_file(match[1].str()), damaged);

    // A readable schedule is replaced without a copy or a notice.
    ASSERT_TRUE(save_current_schedule(*store, make_schedule("cur", "Newer")));
    // The count stays at 1 from the first save, so the second one added nothing.
    EXPECT_EQ(store->startup_notices().size(), 1u);
}

TEST_F(ScheduleStore, unreadable_current_schedule_that_cannot_be_kept_aside_is_not_replaced) {
    auto data_dir = dir.path() / "gone";
    std::filesystem::create_directories(data_dir);
    auto own = MUST(open_memory_store(data_dir));
    // Takes the folder away before the save, so that the copy of the old schedule fails and the
    // save has to stop.
    std::filesystem::remove_all(data_dir);
    ASSERT_TRUE(kv_set(own->db(), SCHEDULE_KEY, "broken"));
    auto saved = save_current_schedule(*own, make_schedule("cur", "New"));
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with(
        "The current schedule cannot be read and could not be kept aside, so it was not replaced: "))
        << saved.error().message;
    EXPECT_EQ(*kv_get(own->db(), SCHEDULE_KEY).value(), "broken");
}

TEST_F(ScheduleStore, a_value_that_cannot_be_read_back_is_refused_before_storing) {
    // The reader refuses an opacity beyond the float range, but code can still hold an
    // infinite one, which is written as null and would not read back.
    CameraBackground camera{
        .device_id = "cam", .opacity = std::numeric_limits<float>::infinity(), .object_fit = "cover"};
    // Filled in directly and not through make_schedule, whose JSON step would already refuse the
    // infinite opacity.
    Schedule const schedule = Schedule{"svc", "n", {ScheduleEntry{"e", DisplayItem{camera}, std::nullopt}}};
    auto saved = store_service(*store, schedule);
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error().message.rfind("The service cannot be stored: its written form does not read back (", 0),
        0u)
        << saved.error().message;
    // The check runs before anything is written, so no row exists after the refusal.
    EXPECT_FALSE(load_document(store->db(), DocumentTable::Services, "svc").value().has_value());
    // The current schedule goes through the same kind of check, with a message of its own.
    auto current = save_current_schedule(*store, schedule);
    ASSERT_FALSE(current);
    EXPECT_EQ(current.error().message.rfind("The schedule cannot be stored: ", 0), 0u);
}

}  // namespace
}  // namespace qv
