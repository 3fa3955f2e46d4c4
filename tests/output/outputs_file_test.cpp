// outputs.json: loading with its repairs, keeping a damaged file aside, saving pretty and
// atomically, and stream keys protected at rest.
#include "output/outputs_file.hpp"

#include <sys/stat.h>

#include "events/app_log.hpp"
#include "output/output_registry.hpp"
#include "output_test_support.hpp"
#include "store/live_settings.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Keeps the order of the list, so comparing the result checks the order of the outputs as well as
// their presence.
std::vector<std::string> ids_of(std::vector<OutputConfig> const& configs) {
    std::vector<std::string> ids;
    for (auto const& config : configs) ids.push_back(config.id);
    return ids;
}

// Extra members go in just before the closing brace, so extra must start with its own comma. The
// record is disabled and visible, the opposite of the built-in projection output.
std::string one_config(std::string const& id, std::string const& extra = "") {
    return R"({"id":")" + id +
           R"(","kind":"window","label":"L","enabled":false,"visible":true,"source":{"type":"live"},)"
           R"("geometry":{"width":1,"height":2},"overlays":{"props":true,"lower_third":true,"logo":true})" +
           extra + "}";
}

// Looks only at names directly inside the folder. Directory order is not defined, so front() of
// the result is meaningful only when there is a single match.
std::vector<std::filesystem::path> kept_aside(std::filesystem::path const& folder,
                                              std::string const& prefix = "outputs.unreadable-") {
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
    }
    return files;
}

TEST(OutputsFile, loading_applies_the_startup_rules) {
    struct Case {
        char const* name;
        // Absent means that no file is written at all, which is a different case from a file
        // holding an empty array.
        std::optional<std::string> file;
        std::vector<std::string> ids;
        // Stands for two things that go together here: a notice is given, and one copy of the file
        // is kept aside.
        bool notice;
    };
    // Records that can be read come first in file order, then the built-in outputs whose ids are
    // missing. The last case shows that a record can be well formed and still count as damage:
    // "mine" breaks the console window rule, so it is dropped and the file is kept aside.
    Case const cases[] = {
        {"no file: the built-in list",
         std::nullopt,
         {"output", "stage", "overflow", "record-main", "stream-main"},
         false},
        {"only stage: the rest appended in built-in order",
         "[" + one_config("stage", R"(,"window_label":"stage")") + "]",
         {"stage", "output", "overflow", "record-main", "stream-main"},
         false},
        {"an empty array: the built-in list",
         "[]",
         {"output", "stage", "overflow", "record-main", "stream-main"},
         false},
        {"an object: the built-in list, file kept aside",
         R"({"id":"x"})",
         {"output", "stage", "overflow", "record-main", "stream-main"},
         true},
        {"one bad record: the good one survives",
         "[" + one_config("stage") + R"(,{"id":"broken"}])",
         {"stage", "output", "overflow", "record-main", "stream-main"},
         true},
        {"a record naming the console window is dropped",
         "[" + one_config("mine", R"(,"window_label":"main")") + "," + one_config("stage") + "]",
         {"stage", "output", "overflow", "record-main", "stream-main"},
         true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.file) write_file(folder / "outputs.json", *c.file);
        // The null pointer means that there is no secret box to unlock stream keys; no record in
        // this table has one.
        auto loaded = load_outputs_file(folder.path(), nullptr);
        EXPECT_EQ(ids_of(loaded.configs), c.ids);
        EXPECT_EQ(!loaded.notices.empty(), c.notice);
        EXPECT_EQ(kept_aside(folder.path()).size(), c.notice ? 1u : 0u);
        // A failed EXPECT does not stop the test, so the emptiness check keeps front() from being
        // called on an empty list.
        if (c.notice && !kept_aside(folder.path()).empty()) {
            EXPECT_EQ(read_file(kept_aside(folder.path()).front()), *c.file);
            EXPECT_NE(loaded.notices.front().find("outputs.unreadable-"), std::string::npos);
        }
        if (c.file) {
            // Loading keeps a copy aside and leaves the original alone, so the repaired list
            // reaches the disk only through a save.
            EXPECT_EQ(read_file(folder / "outputs.json"), *c.file) << "the file itself stays until saved";
        }
    }
}

TEST(OutputsFile, notices_say_what_happened_to_the_file) {
    struct Case {
        char const* name;
        std::string file;
        // The sentence is stored in two halves because the kept file's name is known only after
        // loading; the test puts the found name between them.
        std::string notice_before_name;
        std::string notice_after_name;
    };
    Case const damaged[] = {
        {"damaged, one record still reads: kept aside, that record in use",
         "[" + one_config("stage") + R"(,{"id":"broken"}])",
         "The output settings in outputs.json could not be read in full; the file was kept as \"",
         "\" and the outputs that could be read are in use."},
        {"truncated, nothing reads: kept aside, the built-in outputs in use", "[{",
         "The output settings in outputs.json could not be read; the file was kept as \"",
         "\" and the built-in outputs are in use until they are saved again."},
    };
    for (auto const& c : damaged) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        write_file(folder / "outputs.json", c.file);
        auto loaded = load_outputs_file(folder.path(), nullptr);
        // The count is asserted before the element is used, and so is the number of kept files
        // below.
        ASSERT_EQ(loaded.notices.size(), 1u);
        auto kept = kept_aside(folder.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(loaded.notices[0],
                  c.notice_before_name + kept[0].filename().string() + c.notice_after_name);
    }
    {
        SCOPED_TRACE("unreadable: named, nothing replaced");
        TempFolder folder;
        // A folder in the file's place makes reading fail even for a user whom permission bits
        // would not stop. The entry inside also means that it cannot be removed as an empty
        // folder.
        std::filesystem::create_directories(folder / "outputs.json" / "inside");
        auto loaded = load_outputs_file(folder.path(), nullptr);
        ASSERT_EQ(loaded.notices.size(), 1u);
        // Only the beginning and the end are compared; the reason between the brackets is left
        // open.
        EXPECT_TRUE(loaded.notices[0].starts_with("The output settings in outputs.json could not be read ("))
            << loaded.notices[0];
        EXPECT_TRUE(
            loaded.notices[0].ends_with("); the built-in outputs are in use until they are saved again."));
        EXPECT_EQ(loaded.configs.size(), 5u);
        EXPECT_TRUE(std::filesystem::is_directory(folder / "outputs.json"));
    }
}

// The record starts disabled, without a window label and on the primary bus, and all three are
// repaired. The second record shows that the repair goes by id: its own bus name is left alone.
TEST(OutputsFile, the_overflow_output_is_put_back_on_its_window_and_bus) {
    TempFolder folder;
    write_file(folder / "outputs.json", "[" + one_config("overflow", R"(,"program_bus":"primary")") + "," +
                                            one_config("second", R"(,"program_bus":"primary-2")") + "]");
    auto loaded = load_outputs_file(folder.path(), nullptr);
    // The records of the file come before the appended built-in outputs, so the overflow output is
    // at position 0 here and not at its built-in position 2.
    ASSERT_EQ(loaded.configs[0].id, "overflow");
    EXPECT_TRUE(loaded.configs[0].enabled);
    EXPECT_EQ(loaded.configs[0].window_label, "overflow");
    EXPECT_EQ(loaded.configs[0].program_bus, "aux-overflow");
    EXPECT_EQ(loaded.configs[1].program_bus, "primary-2");
}

TEST(OutputsFile, saves_pretty_with_two_spaces_and_recreates_a_removed_folder) {
    TempFolder folder;
    // Neither level of this path exists, so the save has to create both folders before it can
    // write the file.
    auto const data = folder / "gone" / "data";
    auto configs = default_output_configs();
    // Cuts the list to the projection output alone, so the expected beginning of the text and the
    // list read back concern a single record.
    configs.resize(1);
    ASSERT_TRUE(save_output_configs(data / "outputs.json", configs, nullptr));
    std::string text = read_file(data / "outputs.json");
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"id\": \"output\",\n    \"kind\": \"window\",")) << text;
    EXPECT_NE(text.find("    \"overlays\": {\n      \"props\": true,"), std::string::npos) << text;
    auto reread = read_output_configs_text(text);
    ASSERT_TRUE(reread);
    // Reads the text with the plain list reader, which appends no built-in outputs, so the list
    // must come back equal to the one saved.
    EXPECT_EQ(*reread, configs);

    ASSERT_TRUE(save_output_configs(data / "outputs.json", {}, nullptr));
    // Only the first two characters are compared, so whether a line break follows the empty list
    // is left open.
    EXPECT_EQ(read_file(data / "outputs.json").substr(0, 2), "[]");
}

TEST(OutputsFile, a_save_that_cannot_write_fails_and_keeps_the_old_file) {
    TempFolder folder;
    // A data folder that is a file cannot hold outputs.json, whoever runs the test.
    write_file(folder / "not-a-folder", "x");
    auto saved =
        save_output_configs(folder / "not-a-folder" / "outputs.json", default_output_configs(), nullptr);
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().message.starts_with("The output settings could not be saved: "))
        << saved.error().message;
    // The obstacle must be unchanged: the failed save may not replace the file that stands where
    // the folder should be.
    EXPECT_EQ(read_file(folder / "not-a-folder"), "x");
}

TEST(OutputsFile, stream_keys_are_protected_at_rest_and_read_back) {
    TempFolder folder;
    // Opening the box in an empty folder creates secret.key, which the next lines inspect.
    auto box = SecretBox::open(folder.path());
    ASSERT_TRUE(box) << box.error().message;
    struct stat info {};
    ASSERT_EQ(stat((folder / "secret.key").c_str(), &info), 0);
    // The mask removes the file type bits and leaves the permissions: the owner may read and
    // write, the group and others may do nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto configs = default_output_configs();
    configs[4].streaming->stream_key = "live_abcd-1234";
    configs[4].stream_destinations = std::vector<StreamDestination>{
        {.id = "yt", .label = "Y", .url = "rtmp://a", .stream_key = "yt-key-42"}};
    // The box is passed as a plain pointer into the result above, which must therefore outlive the
    // call. One key is set in the streaming settings and one in a destination, so both places are
    // covered.
    ASSERT_TRUE(save_output_configs(folder / "outputs.json", configs, &*box));
    std::string text = read_file(folder / "outputs.json");
    EXPECT_EQ(text.find("live_abcd-1234"), std::string::npos);
    EXPECT_EQ(text.find("yt-key-42"), std::string::npos);
    // This marker starts a protected value in the file; without the check, a save that simply
    // dropped the keys would also pass the two searches above.
    EXPECT_NE(text.find("qv-protected:v1:"), std::string::npos);

    // Opening the same folder again has to use the key file already there, as a restart would; a
    // newly made key could not unlock the values saved above.
    auto reopened = SecretBox::open(folder.path());
    ASSERT_TRUE(reopened);
    auto loaded = load_outputs_file(folder.path(), &*reopened);
    EXPECT_EQ(loaded.configs[4].streaming->stream_key, "live_abcd-1234");
    EXPECT_EQ((*loaded.configs[4].stream_destinations)[0].stream_key, "yt-key-42");

    // Without a key file nothing is written in the clear, and the keys are not
    // dropped without a word either: the save is refused with a sentence.
    auto saved = save_output_configs(folder / "plain.json", configs, nullptr);
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error().message,
        "Stream keys cannot be saved: the key file that protects them cannot be used. Nothing was saved; "
        "remove the stream keys or restart the program to make a new key file.");
    // The refusal has to come before any writing, so not even a file without the keys is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "plain.json"));
}

TEST(OutputsFile, a_key_that_does_not_open_reads_as_absent_and_a_plain_key_still_reads) {
    TempFolder folder;
    // These boxes get their key bytes directly and need no key file. The bytes differ, so the
    // second box cannot unlock what the first one locked.
    auto box = SecretBox::with_key({1, 2, 3});
    auto other = SecretBox::with_key({9, 9, 9});
    auto configs = default_output_configs();
    configs[4].streaming->stream_key = "secret-one";
    ASSERT_TRUE(save_output_configs(folder / "outputs.json", configs, &box));

    std::vector<std::string> log;
    std::mutex log_mutex;
    // The handler refers to the list and the mutex declared above; both outlive the subscription
    // because locals are destroyed in reverse order.
    auto subscription = event_bus().subscribe([&](std::string_view name, Json const& payload) {
        std::lock_guard lock(log_mutex);
        if (name == events::SYSTEM_LOG) log.push_back(payload.at("message").get<std::string>());
    });
    auto loaded = load_outputs_file(folder.path(), &other);
    EXPECT_EQ(loaded.configs[4].streaming->stream_key, std::nullopt);
    {
        // The lock ends with this block, before the next load: if that load logs something, the
        // handler needs the same mutex and would otherwise wait forever.
        std::lock_guard lock(log_mutex);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0],
                  "A stream key of the output \"stream-main\" could not be unlocked with this user's key "
                  "file; enter it again.");
    }
    // With no box at all, a protected value also reads as absent; the marked text itself is never
    // handed out as a key.
    EXPECT_EQ(load_outputs_file(folder.path(), nullptr).configs[4].streaming->stream_key, std::nullopt);

    std::string plain = read_file(folder / "outputs.json");
    // Cuts from the marker up to the closing quote of the value and puts plain text there. The
    // first match is enough, since this list holds a single stream key.
    auto start = plain.find("qv-protected:v1:");
    auto end = plain.find('"', start);
    plain.replace(start, end - start, "older-plain-key");
    write_file(folder / "outputs.json", plain);
    // A value without the marker is taken as it stands, even though a box is given.
    EXPECT_EQ(load_outputs_file(folder.path(), &box).configs[4].streaming->stream_key, "older-plain-key");
}

TEST(OutputsFile, a_damaged_file_is_kept_aside_once_per_content) {
    TempFolder folder;
    write_file(folder / "outputs.json", "[{");
    // Repeats the load over the same damaged content, like three starts without a save in between.
    // Each one gives the notice, but only the first adds a kept file.
    for (int start = 0; start < 3; ++start) {
        auto loaded = load_outputs_file(folder.path(), nullptr);
        EXPECT_EQ(loaded.notices.size(), 1u) << "the notice stays while the file is damaged";
    }
    EXPECT_EQ(kept_aside(folder.path()).size(), 1u);
    write_file(folder / "outputs.json", "[{\"id\"");
    load_outputs_file(folder.path(), nullptr);
    // Other damaged content gets a file of its own, and the earlier one stays.
    EXPECT_EQ(kept_aside(folder.path()).size(), 2u) << "other content is kept too";
}

// The leftovers of outputs.json and secret.key go. A file whose name merely begins with
// outputs.json stays, and so does the leftover of another settings file, which shows that the
// match is on the full temporary name pattern of these two files.
TEST(OutputsFile, unfinished_saves_are_removed_at_start_and_nothing_else) {
    TempFolder folder;
    write_file(folder / ".outputs.json.tmp-41-0-77", "[");
    write_file(folder / ".outputs.json.tmp-42-3-9", "[{}");
    write_file(folder / "outputs.json.notes", "mine");
    write_file(folder / ".settings.json.tmp-1-0-1", "{}");
    write_file(folder / ".secret.key.tmp-4242", "half a key");
    // The clean-up is checked through the registry's loading, the call that the restart tests
    // below use as well.
    load_output_registry(folder.path(), std::make_shared<LiveSettings>());
    EXPECT_FALSE(std::filesystem::exists(folder / ".secret.key.tmp-4242"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".outputs.json.tmp-41-0-77"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".outputs.json.tmp-42-3-9"));
    EXPECT_TRUE(std::filesystem::exists(folder / "outputs.json.notes"));
    EXPECT_TRUE(std::filesystem::exists(folder / ".settings.json.tmp-1-0-1"));
}

TEST(OutputsFile, a_file_too_large_to_read_is_moved_aside_before_a_save_can_replace_it) {
    TempFolder folder;
    // The spaces alone reach the limit and the two brackets take the file 2 bytes over it. The
    // text is still a valid empty array, so its size is the only reason to refuse it.
    std::string const big = "[" + std::string(MAX_OUTPUTS_FILE_BYTES, ' ') + "]";
    write_file(folder / "outputs.json", big);
    auto loaded = load_outputs_file(folder.path(), nullptr);
    auto kept = kept_aside(folder.path());
    ASSERT_EQ(kept.size(), 1u);
    // The whole content must survive the move, including what lies beyond the limit for reading.
    EXPECT_EQ(read_file(kept[0]), big);
    ASSERT_EQ(loaded.notices.size(), 1u);
    EXPECT_EQ(
        loaded.notices[0],
        "The output settings in outputs.json could not be read (the file is too large); it was moved to \"" +
            kept[0].filename().string() +
            "\" and the built-in outputs are in use until they are saved again.");
    EXPECT_EQ(loaded.configs.size(), 5u);
    // The file was moved and not copied, so the second load finds no outputs.json and starts from
    // the built-in list without a notice. A merely damaged file stays in place, and its notice
    // repeats.
    EXPECT_TRUE(load_outputs_file(folder.path(), nullptr).notices.empty()) << "told once";
}

// A key file that cannot be used, or keys locked with another key file: the operator is
// told to enter the keys again, the locked keys are kept aside, and new keys can be saved.
TEST(OutputsFile, stream_keys_that_cannot_be_unlocked_are_kept_aside_with_a_notice) {
    struct Case {
        char const* name;
        // Changes the key file in the given folder between the first start and the second.
        std::function<void(std::filesystem::path const&)> damage;
        // True where something stands in the key file's place that cannot serve as a key and has
        // to be moved away. False where the file is missing or holds a usable key that is simply a
        // different one.
        bool key_file_set_aside;
    };
    auto const key = [](std::filesystem::path const& folder) { return folder / "secret.key"; };
    // The 32-byte file is accepted as a key, so only the unlocking fails and nothing is set aside;
    // the empty and short files are refused as keys.
    Case const cases[] = {
        {"deleted", [&](auto const& folder) { std::filesystem::remove(key(folder)); }, false},
        {"another computer's key (a restore)",
         [&](auto const& folder) { write_file(key(folder), std::string(32, 'x')); }, false},
        {"empty", [&](auto const& folder) { write_file(key(folder), ""); }, true},
        {"short", [&](auto const& folder) { write_file(key(folder), "short"); }, true},
        {"a folder",
         [&](auto const& folder) {
             std::filesystem::remove(key(folder));
             std::filesystem::create_directories(key(folder) / "inside");
         },
         true},
        {"a FIFO (must not hang)",
         [&](auto const& folder) {
             std::filesystem::remove(key(folder));
             // Opening a FIFO for reading normally blocks until a writer appears, and none does
             // here, so a plain open of the key file would hang the start.
             ASSERT_EQ(::mkfifo(key(folder).c_str(), 0600), 0);
         },
         true},
        {"a link to a good key",
         [&](auto const& folder) {
             std::filesystem::create_directories(folder / "elsewhere");
             std::filesystem::rename(key(folder), folder / "elsewhere" / "secret.key");
             // The link leads to the very key that locked the values, yet it counts as unusable:
             // secret.key has to be a regular file itself, whatever it points to.
             std::filesystem::create_symlink(folder / "elsewhere" / "secret.key", key(folder));
         },
         true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        auto settings = std::make_shared<LiveSettings>();
        {
            // The first start in an empty folder makes the key file, and the save below locks the
            // stream key with it. The block ends this registry before the key file is damaged.
            auto first = load_output_registry(folder.path(), settings);
            auto configs = first.registry->snapshot_configs();
            configs[4].streaming->stream_key = "live_abcd-1234";
            ASSERT_TRUE(first.registry->save_and_replace(configs));
        }
        // Kept byte for byte, to show later that the second start neither changes outputs.json nor
        // alters the copy it keeps aside.
        std::string const stored = read_file(folder / "outputs.json");
        c.damage(folder.path());

        auto loaded = load_output_registry(folder.path(), settings);
        EXPECT_EQ(loaded.registry->snapshot_configs()[4].streaming->stream_key, std::nullopt);
        auto locked = kept_aside(folder.path(), "outputs.locked-keys-");
        // The name prefix differs from that of a damaged file: the list itself reads well here,
        // and only its keys stay locked.
        ASSERT_EQ(locked.size(), 1u);
        EXPECT_EQ(read_file(locked[0]), stored);
        ASSERT_FALSE(loaded.notices.empty());
        // The notice about the locked keys comes last; where the key file was set aside as well,
        // the notice about that comes first.
        EXPECT_EQ(
            loaded.notices.back(),
            "The stream keys of the output \"stream-main\" could not be unlocked on this computer (they "
            "were saved with another key file); they were kept locked in \"" +
                locked[0].filename().string() + "\". Enter the stream keys again.");
        auto unusable = kept_aside(folder.path(), "secret.key.unusable-");
        EXPECT_EQ(unusable.size(), c.key_file_set_aside ? 1u : 0u);
        // One notice is always about the locked stream keys; a second is added only when the key
        // file had to be set aside.
        EXPECT_EQ(loaded.notices.size(), c.key_file_set_aside ? 2u : 1u);
        if (c.key_file_set_aside && !unusable.empty()) {
            EXPECT_TRUE(
                loaded.notices[0].starts_with("The key file that protects stream keys could not be used ("))
                << loaded.notices[0];
            EXPECT_TRUE(loaded.notices[0].ends_with(
                "); it was kept as \"" + unusable[0].filename().string() +
                "\" and a new one was made. Stream keys saved before cannot be unlocked."))
                << loaded.notices[0];
        }
        EXPECT_EQ(read_file(folder / "outputs.json"), stored) << "nothing replaced before a save";

        // The operator enters the key again; it is saved and reads back after a restart.
        auto configs = loaded.registry->snapshot_configs();
        // From here on the key file in place after the second start is used, so this save also
        // shows that it can lock new keys.
        configs[4].streaming->stream_key = "entered-again";
        ASSERT_TRUE(loaded.registry->save_and_replace(configs));
        auto restarted = load_output_registry(folder.path(), settings);
        // The save replaced the locked value in outputs.json, so the third start unlocks
        // everything and has nothing to report.
        EXPECT_TRUE(restarted.notices.empty());
        EXPECT_EQ(restarted.registry->snapshot_configs()[4].streaming->stream_key, "entered-again");
        // Still one file: the restart added no second copy, and the save did not remove the first.
        EXPECT_EQ(kept_aside(folder.path(), "outputs.locked-keys-").size(), 1u);
    }
}

}  // namespace
}  // namespace qv
