// Presentation settings: the record's reading rules and written form, the
// load with its repair and set-aside, and the save with its events.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "model/presentation_settings.hpp"
#include "store/live_settings.hpp"
#include "store/settings_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"
#include "store/store_startup.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::TempFolder;

// Checks the settings record as JSON text and then as something kept by the store. The record
// tests mostly start from the smallest object that reads, built by minimal(), and vary a key or
// two to see what is refused, filled in or written. The store tests save and load over an
// in-memory database and compare the places a setting shows up: the text under the "settings" key,
// the live copy, and the events announcing a change. Only the locking test opens a database file,
// because it needs a second connection to the same data. Saves run from several threads in two
// tests, so what the event listener gathers is guarded by a mutex.
Json minimal() { return Json{{"theme", "x"}, {"reference_position", "y"}}; }

TEST(SettingsRecord, reading_refuses_or_fills_as_the_table_says) {
    struct Case {
        char const* name;
        Json input;
        char const* error;  // "" when the record reads
    };
    // Starts each row from a record that reads, so a refusal can only come from the one key that
    // was added or replaced.
    auto with = [](char const* key, Json value) {
        Json object = minimal();
        object[key] = std::move(value);
        return object;
    };
    // The rows separate cases that look alike. Null reads for an optional text such as `logo_path`
    // but not for a plain one such as `reference_color`. The threshold goes by the kind of number,
    // not its value, so 200.0 is refused although it is whole.
    Case const cases[] = {
        {"empty object", Json::object(), "missing field `theme`"},
        {"theme alone", Json{{"theme", "dark"}}, "missing field `reference_position`"},
        {"only the two required keys", minimal(), ""},
        {"unknown key dropped", with("not_a_setting", 40), ""},
        {"chapter and verse size", with("chapter_verse_font_size", 40), ""},
        {"chapter and verse size of a wrong kind", with("chapter_verse_font_size", "40"), "expected f64"},
        {"chapter and verse colour null", with("chapter_verse_color", nullptr), ""},
        {"null optional text", with("logo_path", nullptr), ""},
        {"null plain text", with("reference_color", nullptr), "invalid type: null, expected a string"},
        {"fractional threshold", with("verse_split_threshold", 200.5),
         "invalid type: floating point `200.5`, expected usize"},
        {"whole float threshold", with("verse_split_threshold", 200.0),
         "invalid type: floating point `200.0`, expected usize"},
        {"negative threshold", with("verse_split_threshold", -1),
         "invalid value: integer `-1`, expected usize"},
        {"empty theme colours", with("custom_theme_colors", Json::object()), "missing field `background`"},
        {"theme colours of a wrong kind", with("custom_theme_colors", 3), "expected struct ThemeColors"},
        {"bool of a wrong kind", with("is_blanked", "yes"), "expected a boolean"},
        {"not a record", Json(5), "expected struct PresentationSettings"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto settings = json::from_value<PresentationSettings>(c.input);
        if (std::string(c.error).empty()) {
            EXPECT_TRUE(settings) << settings.error().message;
        } else {
            // A failed ASSERT leaves the whole test, not just this row; it has to stand here
            // because the next line reads the error.
            ASSERT_FALSE(settings);
            // Looks for the expected words anywhere in the message, so a row may hold just a
            // fragment such as "expected f64".
            EXPECT_NE(settings.error().message.find(c.error), std::string::npos) << settings.error().message;
        }
    }
}

TEST(SettingsRecord, writes_all_48_keys_in_order_with_the_defaults) {
    auto settings = json::from_value<PresentationSettings>(minimal()).value();
    auto compact = json::to_compact(settings);
    // Searching backwards from position 0 can match only at position 0, so this tests that the
    // text starts with these keys in this order.
    EXPECT_EQ(compact.rfind(R"({"theme":"x","reference_position":"y","background":{"type":"None"},)", 0), 0u)
        << compact;
    // The duration is a 32-bit float. Widened to a double, 0.4 would print as 0.4000000059604645,
    // so this holds the writer to the short form.
    EXPECT_NE(compact.find(R"("slide_transition_duration":0.4,)"), std::string::npos);
    EXPECT_NE(compact.find(R"("font_size":72.0,)"), std::string::npos);
    EXPECT_NE(compact.find(R"("logo_path":null,)"), std::string::npos);
    // The closing brace in the pattern pins these five keys as the last of the record, which the
    // array form below relies on.
    EXPECT_NE(compact.find(R"("transcript_retention_enabled":true,"transcript_sync_enabled":true,)"
                           R"("chapter_verse_font_size":null,"chapter_verse_font_family":null,)"
                           R"("chapter_verse_color":null})"),
              std::string::npos)
        << compact;
    EXPECT_EQ(json::parse(compact).value().size(), 48u);
}

// The array form carries no names, so an element's position decides which setting it fills.
// Missing elements at the end are filled from the 37th on, while an element too many is refused.
TEST(SettingsRecord, array_form_needs_36_elements_and_refuses_49) {
    auto full = json::to_value(PresentationSettings{});
    Json ordered = Json::array();
    // Build the array in key-table order from the written text's order.
    std::string text = json::to_compact(PresentationSettings{});
    // Matches a name after "{" or ",", which also finds the names inside nested objects, such as
    // "type" in the background.
    std::regex key_pattern(R"re([{,]"([a-z_]+)":)re");
    std::vector<std::string> keys;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), key_pattern); it != std::sregex_iterator();
         ++it) {
        auto key = (*it)[1].str();
        // Drops nested names that are not keys of the record itself, and keeps a name only at its
        // first appearance, so the list follows the order of the top-level keys.
        if (full.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    ASSERT_EQ(keys.size(), 48u);
    for (auto const& key : keys) ordered.push_back(full[key]);
    EXPECT_TRUE(json::from_value<PresentationSettings>(ordered));

    // Takes the elements at indexes 0 to 34, which leaves out the last one that must be present.
    Json short35(ordered.begin(), ordered.begin() + 35);
    auto refused = json::from_value<PresentationSettings>(short35);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "invalid length 35, expected struct PresentationSettings with 48 elements");
    Json short36(ordered.begin(), ordered.begin() + 36);
    EXPECT_TRUE(json::from_value<PresentationSettings>(short36));
    // An array written before the chapter and verse styling existed reads too.
    Json written45(ordered.begin(), ordered.begin() + 45);
    EXPECT_TRUE(json::from_value<PresentationSettings>(written45));
    Json long49 = ordered;
    long49.push_back(1);
    auto too_long = json::from_value<PresentationSettings>(long49);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "invalid length 49, expected fewer elements in array");
}

TEST(SettingsRecord, numbers_round_trip_at_their_precision) {
    Json input = minimal();
    // Given as an integer on purpose: the field is a floating point number, so it must come back
    // written as 72.0.
    input["font_size"] = 72;
    // Near 0.3, neighbouring 32-bit floats lie about 0.00000003 apart, so 0.30000001 lands on the
    // same float as 0.3 and is written as 0.3.
    input["slide_transition_duration"] = 0.30000001;
    auto settings = json::from_value<PresentationSettings>(input).value();
    auto text = json::to_compact(settings);
    EXPECT_NE(text.find(R"("font_size":72.0)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("slide_transition_duration":0.3,)"), std::string::npos) << text;
    EXPECT_EQ(json::from_text<PresentationSettings>(json::to_pretty(settings)).value().font_size, 72.0);
}

TEST(SettingsRecord, a_32_bit_value_that_overflows_is_refused) {
    Json input = minimal();
    // 1e39 is an ordinary double but lies above the largest 32-bit float, about 3.4e38. Narrowing
    // it unchecked could not give a usable value, so the reader has to refuse it.
    input["slide_transition_duration"] = 1e39;
    auto settings = json::from_value<PresentationSettings>(input);
    ASSERT_FALSE(settings);
    EXPECT_EQ(settings.error().message,
              "invalid value: floating point `1e39`, expected f32 for key `slide_transition_duration`");
    // The same limit has to hold one level down, in each of the four background fields; there the
    // message names the inner key `opacity`, not the background it sits in.
    for (char const* key : {"background", "bible_background", "media_background", "song_background"}) {
        SCOPED_TRACE(key);
        Json inside = minimal();
        inside[key] = Json{{"type", "Video"}, {"value", {{"path", "v.mp4"}, {"opacity", 1e39}}}};
        auto refused = json::from_value<PresentationSettings>(inside);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message,
                  "invalid value: floating point `1e39`, expected f32 for key `opacity`");
    }
    if (settings) {
        auto checked = check_settings_numbers(*settings);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message,
                  "The setting `slide_transition_duration` holds a number that is not finite, which cannot "
                  "be stored.");
    }
}

TEST(SettingsRecord, a_value_that_is_not_finite_is_refused_by_the_save) {
    TempFolder dir;
    auto store = MUST(open_memory_store(dir.path()));
    PresentationSettings settings;
    // Set on the struct directly, because a record read from JSON is already refused when a number
    // does not fit. This reaches the check made by the save itself.
    settings.slide_transition_duration = std::numeric_limits<float>::infinity();
    auto saved = save_settings(*store, settings, nullptr, announce_settings_saved);
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error().message,
        "The setting `slide_transition_duration` holds a number that is not finite, which cannot be stored.");
    // The refusal must leave no row behind, not even a partly valid record.
    EXPECT_FALSE(kv_get(store->db(), "settings").value().has_value());
}

TEST(SettingsRecord, changes_from_many_threads_and_whole_saves_lose_no_update) {
    TempFolder dir;
    auto store = MUST(open_memory_store(dir.path()));
    // A copy taken before any thread starts, to compare with once all have finished.
    auto const first = store->live_settings().current();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                // Each change is passed as a function rather than a finished record, so it is
                // applied to the newest settings. Reading a copy, flipping it and saving it whole
                // could overwrite a flip made by another thread in between.
                EXPECT_TRUE(change_settings(
                    *store, [](PresentationSettings& s) { s.show_background_logo = !s.show_background_logo; },
                    nullptr, nullptr));
            }
        });
    }
    // Four threads with ten flips each make 40, an even number, so the flag must end at its first
    // value; a single lost flip would leave 39 and the opposite value. Joining first ensures that
    // no change is still under way when the results are read.
    for (auto& thread : threads) thread.join();
    // Forty toggles end where they began, in memory and as stored.
    EXPECT_EQ(store->live_settings().current().show_background_logo, first.show_background_logo);
    EXPECT_EQ(MUST(load_settings(*store)).show_background_logo, first.show_background_logo);

    std::vector<std::pair<bool, std::string>> announced;
    // The callback receives the record before and after the change, so one blanking must give
    // exactly one pair: false before, "blanked" after.
    auto saved = change_settings(
        *store, [](PresentationSettings& s) { s.is_blanked = true; }, nullptr,
        [&](PresentationSettings const& previous, PresentationSettings const& now) {
            announced.emplace_back(previous.is_blanked, now.is_blanked ? "blanked" : "shown");
        });
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->is_blanked);
    EXPECT_EQ(announced, (std::vector<std::pair<bool, std::string>>{{false, "blanked"}}));
}

// Gives each test its own in-memory store and a listener on the event bus that keeps the two kinds
// of event a settings save can cause.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        store = MUST(open_memory_store(dir.path()));
        // Subscribes after the store is open, so events raised while opening are not counted by
        // the tests.
        subscription = event_bus().subscribe([this](std::string_view name, Json const& payload) {
            if (name == events::SETTINGS_CHANGED || name == events::REMOTE_PUBLISH) {
                // The callback can run on whichever thread is saving, so the list is only touched
                // under the mutex.
                std::lock_guard lock(mutex);
                heard.push_back({std::string(name), payload});
            }
        });
    }
    // Reads the raw row instead of calling load_settings, which may itself rewrite the row and so
    // hide what was there.
    std::optional<std::string> stored() { return kv_get(store->db(), "settings").value(); }
    // Returns a copy made under the lock, so a test can go through it without holding the mutex.
    std::vector<std::pair<std::string, Json>> events_heard() {
        std::lock_guard lock(mutex);
        return heard;
    }

    // Members are destroyed in reverse order: the subscription goes first, while the list and
    // mutex its callback uses still exist, and the store goes before its folder.
    TempFolder dir;
    std::shared_ptr<MediaScheduleStore> store;
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> heard;
    Subscription subscription;
};

TEST_F(SettingsStore, nothing_stored_gives_defaults_and_writes_nothing) {
    auto settings = load_settings(*store).value();
    EXPECT_EQ(settings.theme, "dark");
    // Loading from an empty store must not create a row; the defaults are only returned.
    EXPECT_FALSE(stored().has_value());
}

TEST_F(SettingsStore, record_without_transcript_keys_is_written_back_whole_in_pretty_form) {
    ASSERT_TRUE(kv_set(store->db(), "settings", R"({"theme": "dark", "reference_position": "bottom"})"));
    auto settings = load_settings(*store).value();
    EXPECT_TRUE(settings.transcript_retention_enabled);
    EXPECT_TRUE(settings.transcript_sync_enabled);
    // The row now holds the full record, including the defaults for the keys that were absent, not
    // only the two transcript keys.
    EXPECT_EQ(*stored(), json::to_pretty(settings));
    // Filling in absent keys loses nothing the operator had saved, so it gives no notice, unlike
    // the unreadable records below.
    EXPECT_TRUE(store->startup_notices().empty());
}

// The retention key is absent here but the sync key is set to false. Filling in the absent keys
// must not turn that false back to its default of true.
TEST_F(SettingsStore, repair_keeps_an_operators_choice) {
    ASSERT_TRUE(
        kv_set(store->db(), "settings",
               R"({"theme": "dark", "reference_position": "bottom", "transcript_sync_enabled": false})"));
    auto settings = load_settings(*store).value();
    EXPECT_FALSE(settings.transcript_sync_enabled);
    // The second load reads whatever the first left in the row, so it shows that the choice also
    // survives in the stored text.
    EXPECT_FALSE(load_settings(*store).value().transcript_sync_enabled);
}

TEST_F(SettingsStore, record_with_the_retention_key_is_not_rewritten) {
    std::string text =
        R"({"theme": "dark", "reference_position": "bottom", "transcript_retention_enabled": false})";
    ASSERT_TRUE(kv_set(store->db(), "settings", text));
    EXPECT_FALSE(load_settings(*store).value().transcript_retention_enabled);
    // The sync key and many others are absent from this text too, yet it stays byte for byte.
    // Having the retention key is enough to stop the rewrite, so a load does not touch such a
    // record again.
    EXPECT_EQ(*stored(), text);
}

TEST_F(SettingsStore, unreadable_text_is_kept_aside_with_a_notice_before_defaults_replace_it) {
    struct Case {
        char const* name;
        char const* text;
    };
    // One text fails as JSON, the other parses but holds a field of the wrong kind. Both are
    // treated as unreadable as a whole: "navy" in the second is not rescued, and the theme comes
    // back as "dark".
    Case const cases[] = {
        {"not json", "{ this is not json"},
        {"wrong field type", R"({"theme": "navy", "reference_position": "top", "font_size": "big",
                                  "transcript_retention_enabled": true})"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder and store, so the count of one notice below is not raised
        // by the case before it.
        TempFolder fresh;
        auto own = MUST(open_memory_store(fresh.path()));
        ASSERT_TRUE(kv_set(own->db(), "settings", c.text));
        auto settings = load_settings(*own).value();
        EXPECT_EQ(settings.theme, "dark");
        ASSERT_EQ(own->startup_notices().size(), 1u);
        std::smatch match;
        // The match keeps iterators into this string, so it must be a named variable that lives
        // until the captured path has been read.
        auto notice = own->startup_notices()[0];
        ASSERT_TRUE(std::regex_match(
            notice, match,
            std::regex(
                "Your saved settings could not be read, so the defaults are in use. The unreadable copy was "
                "kept at \"(.*settings\\.unreadable-[0-9]+\\.json)\"\\.")))
            << notice;
        // The path is taken from the notice itself, so this also shows that the message leads the
        // operator to the real copy.
        EXPECT_EQ(testing_support::read_file(match[1].str()), c.text);
        EXPECT_EQ(*kv_get(own->db(), "settings").value(), json::to_pretty(PresentationSettings{}));
    }
}

TEST_F(SettingsStore, unreadable_text_stays_when_it_cannot_be_kept_aside) {
    // A subfolder is used so that it can be removed while the temporary folder around it stays.
    auto data_dir = dir.path() / "gone";
    std::filesystem::create_directories(data_dir);
    auto own = MUST(open_memory_store(data_dir));
    // The database lives in memory and keeps working without its folder; only writing the
    // set-aside file must fail.
    std::filesystem::remove_all(data_dir);
    ASSERT_TRUE(kv_set(own->db(), "settings", "garbage"));
    EXPECT_EQ(load_settings(*own).value().theme, "dark");
    // The row is now the only copy of the old text, so the defaults are used without being written
    // over it.
    EXPECT_EQ(*kv_get(own->db(), "settings").value(), "garbage");
    ASSERT_EQ(own->startup_notices().size(), 1u);
    // The reason inside the brackets comes from the failure and can vary, so only the text before
    // and after it is compared.
    EXPECT_EQ(own->startup_notices()[0].rfind("Your saved settings could not be read (", 0), 0u);
    EXPECT_NE(
        own->startup_notices()[0].find("), so the defaults are in use until you save the settings again."),
        std::string::npos);
}

TEST_F(SettingsStore, save_replaces_the_live_copy_and_emits_settings_changed_only) {
    auto next = store->live_settings().current();
    next.font_size = 80.0;
    ASSERT_TRUE(save_settings(*store, next, nullptr, announce_settings_saved));
    EXPECT_EQ(store->live_settings().current().font_size, 80.0);
    EXPECT_EQ(load_settings(*store).value().font_size, 80.0);
    auto heard_now = events_heard();
    // Neither the blackout nor the logo changed, so no publish event may accompany the settings
    // event.
    ASSERT_EQ(heard_now.size(), 1u);
    EXPECT_EQ(heard_now[0].first, "settings-changed");
    EXPECT_EQ(heard_now[0].second, json::to_value(next));
}

// The console sends the record with the palette's own member names and the
// chapter and verse styling; all of it has to come back after a save.
TEST_F(SettingsStore, theme_overrides_and_chapter_verse_styling_survive_save_and_reload) {
    Json sent = json::to_value(PresentationSettings{});
    // The palette uses names such as `verseText` in JSON while the struct member is `verse_text`;
    // the comparison of the written object below checks both directions of that mapping.
    sent["custom_theme_colors"] = Json{{"background", "#000000"},
                                       {"verseText", "#123456"},
                                       {"referenceText", "#f59e0b"},
                                       {"waitingText", "#3f3f46"}};
    sent["chapter_verse_font_size"] = 50;
    sent["chapter_verse_font_family"] = "Cinzel";
    sent["chapter_verse_color"] = "";
    auto next = json::from_value<PresentationSettings>(sent).value();
    ASSERT_TRUE(save_settings(*store, next, nullptr, announce_settings_saved));
    auto reloaded = load_settings(*store).value();
    ASSERT_TRUE(reloaded.custom_theme_colors.has_value());
    EXPECT_EQ(reloaded.custom_theme_colors->verse_text, "#123456");
    EXPECT_EQ(reloaded.chapter_verse_font_size, 50.0);
    EXPECT_EQ(reloaded.chapter_verse_font_family, "Cinzel");
    EXPECT_EQ(reloaded.chapter_verse_color, "");
    auto written = json::to_value(reloaded);
    EXPECT_EQ(written["custom_theme_colors"], sent["custom_theme_colors"]);
    // Sent as the integer 50, the size is stored as a floating point number and is therefore
    // compared with 50.0.
    EXPECT_EQ(written["chapter_verse_font_size"], Json(50.0));

    // Left out again, each member reads as inheriting.
    sent.erase("chapter_verse_font_family");
    ASSERT_TRUE(save_settings(*store, json::from_value<PresentationSettings>(sent).value(), nullptr,
                              announce_settings_saved));
    EXPECT_FALSE(load_settings(*store).value().chapter_verse_font_family.has_value());
}

TEST_F(SettingsStore, blackout_and_logo_changes_are_published_in_order) {
    auto first = store->live_settings().current();
    first.show_background_logo = true;
    ASSERT_TRUE(save_settings(*store, first, nullptr, announce_settings_saved));
    // Counts saves that publish something, not the single events: the second save publishes a
    // blackout and a logo change but raises it only from 0 to 1.
    std::atomic<std::uint64_t> revision{0};
    auto next = first;
    next.is_blanked = true;
    next.show_background_logo = false;
    ASSERT_TRUE(save_settings(*store, next, &revision, announce_settings_saved));
    EXPECT_EQ(revision.load(), 1u);
    auto heard_now = events_heard();
    // The first save gives a settings event and a logo event, the second a settings event, a
    // blackout event and a logo event: 2 + 3 = 5. The settings events sit at indexes 0 and 2.
    ASSERT_EQ(heard_now.size(), 5u);
    EXPECT_EQ(heard_now[1].second, (Json{{"kind", "logo.changed"}, {"payload", {{"logo", true}}}}));
    EXPECT_EQ(heard_now[3].second, (Json{{"kind", "blackout.changed"}, {"payload", {{"blackout", true}}}}));
    EXPECT_EQ(heard_now[4].second, (Json{{"kind", "logo.changed"}, {"payload", {{"logo", false}}}}));
}

TEST_F(SettingsStore, the_store_itself_announces_nothing) {
    auto next = store->live_settings().current();
    next.is_blanked = true;
    // With an empty callback the save still updates the live copy but raises no event, so
    // announcing is up to whoever passes the callback.
    ASSERT_TRUE(save_settings(*store, next, nullptr, {}));
    EXPECT_TRUE(store->live_settings().current().is_blanked);
    EXPECT_TRUE(events_heard().empty());
}

TEST_F(SettingsStore, failed_save_changes_nothing_anyone_sees) {
    {
        // The inner block ends the hold on the connection before the save below needs the same
        // database.
        auto connection = store->db().lock();
        ASSERT_TRUE(execute_script(connection.handle(), "DROP TABLE kv_store;"));
    }
    auto next = store->live_settings().current();
    next.is_blanked = true;
    auto saved = save_settings(*store, next, nullptr, announce_settings_saved);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "no such table: kv_store");
    // The live copy may change only once the write has succeeded; otherwise the screen would show
    // a state that is gone after a restart.
    EXPECT_FALSE(store->live_settings().current().is_blanked);
    EXPECT_TRUE(events_heard().empty());
}

TEST(SettingsLocked, save_while_another_program_holds_the_database_keeps_the_last_good_record) {
    TempFolder dir;
    auto store = MUST(open_media_schedule_store_at_start(dir.path()));
    auto good = store->live_settings().current();
    good.theme = "navy";
    ASSERT_TRUE(save_settings(*store, good, nullptr, announce_settings_saved));

    // A second connection to the same file plays the other program, which an in-memory database
    // would not allow.
    testing_support::RawDb other(dir.path() / "quorvane_data.db");
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE;"), "");
    auto next = good;
    next.theme = "light";
    auto saved = save_settings(*store, next, nullptr, announce_settings_saved);
    // The lock is released before any check, because a failed ASSERT returns at once and the load
    // below has to read the same file.
    ASSERT_EQ(other.exec("COMMIT;"), "");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "database is locked");
    EXPECT_EQ(store->live_settings().current().theme, "navy");
    EXPECT_EQ(load_settings(*store).value().theme, "navy");
}

TEST_F(SettingsStore, concurrent_saves_leave_stored_and_live_copies_equal) {
    std::vector<std::thread> threads;
    for (int thread_index = 0; thread_index < 8; ++thread_index) {
        threads.emplace_back([this, thread_index] {
            for (int round = 0; round < 20; ++round) {
                auto settings = PresentationSettings{};
                // Gives every save its own value, since the round stays below 100: thread 3 in
                // round 7 writes 307. Equal values at the end therefore come from the same save.
                settings.font_size = thread_index * 100 + round;
                ASSERT_TRUE(save_settings(*store, settings, nullptr, announce_settings_saved));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Which of the 160 saves comes last is not fixed, so the copies are compared with each other,
    // not with a set number.
    EXPECT_EQ(load_settings(*store).value().font_size, store->live_settings().current().font_size);
    // The last event must carry the same value too, so storing, replacing the live copy and
    // announcing have to follow one common order across threads.
    EXPECT_EQ(events_heard().back().second["font_size"], store->live_settings().current().font_size);
}

}  // namespace
}  // namespace qv
