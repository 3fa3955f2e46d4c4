// recovery.json: byte-ordered pretty text, null for no file, strict loads,
// forgiving active-service look-up, and failures that are reported.
#include <gtest/gtest.h>

#include <thread>

#include "store/recovery_file.hpp"
#include "store_test_support.hpp"

namespace qv {
namespace {

using testing_support::read_file;
using testing_support::TempFolder;
using testing_support::write_file;

// Drives saving, loading, clearing and the active-service look-up of recovery.json against a fresh
// temporary folder in each case. Tests of good data go through save_recovery and read the raw text
// back, while tests of damaged data write the raw text themselves and then load it. The two
// readers differ on purpose in these expectations: load_recovery reports why a file cannot be
// read, and read_active_service_id just gives no value. Failed saves are checked by their message
// and by what is left on disk.
TEST(RecoveryFile, no_file_loads_null_and_clears_twice) {
    TempFolder dir;
    EXPECT_EQ(load_recovery(dir.path()).value(), Json(nullptr));
    EXPECT_TRUE(clear_recovery(dir.path()));
    EXPECT_TRUE(clear_recovery(dir.path()));
}

TEST(RecoveryFile, saves_keys_in_byte_order_and_loads_the_same_value) {
    TempFolder dir;
    // The keys are given out of order at both levels, so the sorted result below must come from
    // saving and not from the input.
    auto data = json::parse(R"({"scheduleEntries": [{"item": {"type": "Timer", "data": {}}, "id": "e"}],
                                "lastUpdate": 1700000000000, "activeServiceId": "svc"})")
                    .value();
    ASSERT_TRUE(save_recovery(dir.path(), data));
    auto text = read_file(dir.path() / "recovery.json");
    EXPECT_LT(text.find("activeServiceId"), text.find("lastUpdate"));
    EXPECT_LT(text.find("lastUpdate"), text.find("scheduleEntries"));
    EXPECT_LT(text.find("\"data\""), text.find("\"type\""));
    // rfind with position 0 can match only at the start, so this pins the opening lines and their
    // two-space indent. The text ends without a line break.
    EXPECT_EQ(text.rfind("{\n  \"activeServiceId\": \"svc\",\n", 0), 0u) << text;
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(load_recovery(dir.path()).value(), data);
    EXPECT_EQ(read_active_service_id(dir.path()), "svc");
    EXPECT_TRUE(clear_recovery(dir.path()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "recovery.json"));
}

TEST(RecoveryFile, null_is_stored_as_the_text_null) {
    TempFolder dir;
    // A stored null and an absent file load as the same value, so a caller cannot tell them apart
    // by loading.
    ASSERT_TRUE(save_recovery(dir.path(), Json(nullptr)));
    EXPECT_EQ(read_file(dir.path() / "recovery.json"), "null");
    EXPECT_EQ(load_recovery(dir.path()).value(), Json(nullptr));
}

TEST(RecoveryFile, damaged_files_fail_to_load_but_give_no_active_service) {
    struct Case {
        char const* name;
        std::string content;
        char const* error;
    };
    // The column is the number of characters read before the text ran out: 0 for the empty file
    // and 23 for the truncated one, which stops after "sv". The byte ff cannot occur in UTF-8, so
    // the third row fails on its encoding although its quotes are complete.
    Case const cases[] = {
        {"empty", "", "EOF while parsing a value at line 1 column 0"},
        {"truncated", "{\"activeServiceId\": \"sv", "EOF while parsing a string at line 1 column 23"},
        {"not utf-8", "\"\xff\"", "is not UTF-8 text."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        write_file(dir.path() / "recovery.json", c.content);
        auto loaded = load_recovery(dir.path());
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().message.find(c.error), std::string::npos) << loaded.error().message;
        EXPECT_FALSE(read_active_service_id(dir.path()).has_value());
    }
}

TEST(RecoveryFile, a_folder_in_place_of_the_file_is_a_read_error) {
    TempFolder dir;
    // The inner folder matters for the clearing step: a plain remove can delete an empty folder,
    // but not one that has something in it.
    std::filesystem::create_directories(dir.path() / "recovery.json" / "inner");
    auto loaded = load_recovery(dir.path());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().message, "The crash-recovery file \"" + (dir.path() / "recovery.json").string() +
                                          "\" cannot be read: Is a directory.");
    auto cleared = clear_recovery(dir.path());
    ASSERT_FALSE(cleared);
    // Only the start of the message is compared, because the reason after the colon comes from the
    // system.
    EXPECT_EQ(
        cleared.error().message.rfind(
            "The crash-recovery file \"" + (dir.path() / "recovery.json").string() + "\" cannot be deleted: ",
            0),
        0u)
        << cleared.error().message;
}

TEST(RecoveryFile, active_service_id_only_from_a_string) {
    struct Case {
        char const* name;
        char const* content;
        std::optional<std::string> expected;
    };
    // An empty string is still an id and comes back as a present, empty value. A number, a missing
    // key or a top-level array gives no value instead of an error.
    Case const cases[] = {
        {"string", R"({"activeServiceId": "a"})", "a"},
        {"empty string", R"({"activeServiceId": ""})", ""},
        {"number", R"({"activeServiceId": 5})", std::nullopt},
        {"missing", R"({"other": 1})", std::nullopt},
        {"array", R"(["activeServiceId"])", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        write_file(dir.path() / "recovery.json", c.content);
        EXPECT_EQ(read_active_service_id(dir.path()), c.expected);
    }
}

TEST(RecoveryFile, failed_save_is_reported_and_keeps_the_previous_file) {
    TempFolder dir;
    ASSERT_TRUE(save_recovery(dir.path(), Json{{"activeServiceId", "old"}}));
    // A folder that cannot hold the temporary sibling: the target's parent is gone.
    auto missing = dir.path() / "no-such-folder";
    // Saving does not create the data folder, so a missing one makes the save fail with the full
    // target path in the message.
    auto saved = save_recovery(missing, Json{{"activeServiceId", "new"}});
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error().message.rfind(
            "The crash-recovery file \"" + (missing / "recovery.json").string() + "\" could not be saved: ",
            0),
        0u)
        << saved.error().message;
    EXPECT_EQ(read_active_service_id(dir.path()), "old");
}

TEST(RecoveryFile, non_finite_numbers_are_refused) {
    TempFolder dir;
    // A Json value can hold infinity in memory, but JSON text has no form for it. The refusal
    // comes before recovery.json is created, as the last check shows.
    Json data{{"lastUpdate", std::numeric_limits<double>::infinity()}};
    auto saved = save_recovery(dir.path(), data);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message,
              "The crash-recovery data holds a number that is not finite, which cannot be stored.");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "recovery.json"));
}

TEST(RecoveryFile, overlapping_saves_leave_one_whole_file) {
    TempFolder dir;
    std::vector<std::thread> threads;
    // Six threads save eight times each into the same file, 48 saves in all. Any of them may come
    // last, so the checks ask for a readable file with some id, not for a certain one.
    for (int thread_index = 0; thread_index < 6; ++thread_index) {
        threads.emplace_back([&dir, thread_index] {
            for (int round = 0; round < 8; ++round) {
                Json data{{"activeServiceId", "s" + std::to_string(thread_index)},
                          {"scheduleEntries", Json::array({std::string(1000, 'x')})}};
                // A failed ASSERT leaves just this lambda, so the thread ends early while the
                // others go on and can still be joined.
                ASSERT_TRUE(save_recovery(dir.path(), data));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(load_recovery(dir.path()));
    EXPECT_TRUE(read_active_service_id(dir.path()).has_value());
    // No temporary sibling may stay behind, even when saves overlap.
    for (auto const& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "recovery.json");
    }
}

}  // namespace
}  // namespace qv
