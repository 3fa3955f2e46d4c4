// remote_devices.json and remote_prefs.json as start-up reads them and the hub saves
// them: legacy records, damaged records and files, the written form and its mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/temp_folder.hpp"
#include "remote/mod/remote_files.hpp"
#include "remote/mod/remote_hub.hpp"

namespace qv {
namespace {

// Writes the device list and the preferences as raw text, loads them, and compares what was
// understood with what is left on disk. Damage to the device list is handled in two ways: a bad
// record is dropped and its neighbours kept, while a bad file yields no devices, and in both cases
// the text is moved aside under a name ending in the load time. The later tests go through the hub
// to check the saved form, the file modes and how a failed save is reported. NOW is passed in, so
// the name of the moved file is known beforehand.
constexpr std::uint64_t NOW = 1'700'000'000;
constexpr char const* ID_A = "0123456789abcdef0123456789abcdef";
constexpr char const* ID_B = "fedcba9876543210fedcba9876543210";
std::string const HASH(64, 'a');

// Joins text instead of building Json, so that a test can write what a JSON object could not hold,
// such as the same key twice. The extra text goes in just before the closing brace and must bring
// its own leading comma. Without it the record has no permissions, as in a legacy file.
std::string element(std::string const& id, std::string const& role, std::string const& extra = "") {
    return R"({"id":")" + id + R"(","name":"Phone ñ","token_hash":")" + HASH + R"(","role":")" + role +
           R"(","paired_at":100)" + extra + "}";
}

struct FileCase {
    char const* name;
    std::string text;
    std::vector<std::string> expected_ids;
    // The permissions of the first device read, as written.
    char const* first_permissions;
    // Whether the file is expected to be moved away, which can be true even when some of its
    // devices were read.
    bool set_aside;
};

TEST(RemoteFiles, device_list_reading_rules) {
    std::string const all =
        R"({"scripture":true,"song":true,"camera":true,"lower_third":true,"presentation":true})";
    std::string const none =
        R"({"scripture":false,"song":false,"camera":false,"lower_third":false,"presentation":false})";
    // An unknown role costs only its own record, but a repeated key costs the whole list, so the
    // sound second record is lost with it. Permissions in array form follow the order scripture,
    // song, camera, lower_third, presentation: true in second place alone means song.
    FileCase const cases[] = {
        {"a legacy operator without permissions gets all five",
         "[" + element(ID_A, "operator") + "]",
         {ID_A},
         "all",
         false},
        {"a legacy admin too", "[" + element(ID_A, "admin") + "]", {ID_A}, "all", false},
        {"a legacy viewer gets none", "[" + element(ID_A, "viewer") + "]", {ID_A}, "none", false},
        {"stored permissions are kept",
         "[" + element(ID_A, "operator", R"(,"permissions":[false,true,false,false,false])") + "]",
         {ID_A},
         "song",
         false},
        {"an unknown role keeps the others and sets the file aside",
         "[" + element(ID_A, "owner") + "," + element(ID_B, "viewer") + "]",
         {ID_B},
         "none",
         true},
        {"a bad id is refused",
         "[" + element("ABCDEF0123456789ABCDEF0123456789", "viewer") + "]",
         {},
         "",
         true},
        {"main-console is refused", "[" + element("main-console", "operator") + "]", {}, "", true},
        {"a short token hash is refused",
         R"([{"id":")" + std::string(ID_A) +
             R"(","name":"x","token_hash":"abc","role":"viewer","paired_at":1}])",
         {},
         "",
         true},
        {"a duplicated key anywhere sets the whole file aside",
         "[" + element(ID_A, "viewer", R"(,"name":"again")") + "," + element(ID_B, "viewer") + "]",
         {},
         "",
         true},
        {"the array form is read",
         R"([[")" + std::string(ID_A) + R"(","n",")" + HASH +
             R"(","viewer",[true,false,false,false,false],5,null]])",
         {ID_A},
         "scripture",
         false},
        {"text that is not JSON is set aside whole", "[{", {}, "", true},
        {"an object is not a list", "{}", {}, "", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for every row, because NOW is the same for all of them and a file set aside
        // by one row would otherwise be found by the next.
        testing::TempFolder folder;
        auto const devices_path = folder / "remote_devices.json";
        testing::write_file(devices_path, c.text);
        auto loaded = load_remote_files(devices_path, folder / "remote_prefs.json", NOW);
        std::vector<std::string> ids;
        for (auto const& device : loaded.devices) ids.push_back(device.id);
        EXPECT_EQ(ids, c.expected_ids);
        if (!loaded.devices.empty()) {
            // Compared in the written form, which names every permission, so a record read from an
            // array is also shown to be written back as an object.
            auto const written = json::to_compact(loaded.devices.front().permissions);
            // The last arm takes any other word as scripture alone, so a row with a new word needs
            // an arm of its own here.
            std::string const expected =
                std::string(c.first_permissions) == "all"    ? all
                : std::string(c.first_permissions) == "none" ? none
                : std::string(c.first_permissions) == "song"
                    ? R"({"scripture":false,"song":true,"camera":false,"lower_third":false,"presentation":false})"
                    : R"({"scripture":true,"song":false,"camera":false,"lower_third":false,"presentation":false})";
            EXPECT_EQ(written, expected);
        }
        auto const kept = folder / ("remote_devices.json.bad-" + std::to_string(NOW));
        EXPECT_EQ(std::filesystem::exists(kept), c.set_aside);
        // The notice and the moved file go together. The preferences file does not exist in this
        // test, and the rows that expect no notice show that its absence is not reported.
        EXPECT_EQ(!loaded.notices.empty(), c.set_aside);
        if (c.set_aside) {
            EXPECT_EQ(testing::read_file(kept), c.text) << "the damaged text is kept byte for byte";
            EXPECT_FALSE(std::filesystem::exists(devices_path));
        }
    }
}

TEST(RemoteFiles, saved_list_is_compact_newest_first_and_private) {
    testing::TempFolder folder;
    auto const data = folder / "data";  // made by the program: 0700
    auto clock = std::make_shared<ManualClock>(NOW);
    auto hub = RemoteHub::load(RemotePaths::in(data), clock);
    // Role, permissions and last_seen_at are left at their defaults, which the text below shows to
    // be viewer, five times false and null. This older device is inserted first and written
    // second.
    hub->store().insert_device({.id = ID_A, .name = "Old", .token_hash = HASH, .paired_at = 10});
    hub->store().insert_device({.id = ID_B,
                                .name = "New",
                                .token_hash = HASH,
                                .role = RemoteRole::Admin,
                                .permissions = RemotePermissions::all(),
                                .paired_at = 20,
                                .last_seen_at = 30});
    ASSERT_TRUE(hub->save_devices().ok());
    auto const text = testing::read_file(data / "remote_devices.json");
    EXPECT_EQ(text, R"([{"id":")" + std::string(ID_B) + R"(","name":"New","token_hash":")" + HASH +
                        R"(","role":"admin","permissions":{"scripture":true,"song":true,"camera":true,)"
                        R"("lower_third":true,"presentation":true},"paired_at":20,"last_seen_at":30},)"
                        R"({"id":")" +
                        std::string(ID_A) + R"(","name":"Old","token_hash":")" + HASH +
                        R"(","role":"viewer","permissions":{"scripture":false,"song":false,"camera":false,)"
                        R"("lower_third":false,"presentation":false},"paired_at":10,"last_seen_at":null}])");
    struct stat file_info {};
    ASSERT_EQ(::stat((data / "remote_devices.json").c_str(), &file_info), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permission bits:
    // read and write for the owner, nothing for others.
    EXPECT_EQ(file_info.st_mode & 0777, 0600u);
    struct stat folder_info {};
    ASSERT_EQ(::stat(data.c_str(), &folder_info), 0);
    EXPECT_EQ(folder_info.st_mode & 0777, 0700u);

    // A second hub that knows only the files, so equality means that no field was lost or
    // reordered on the way.
    auto again = RemoteHub::load(RemotePaths::in(data), clock);
    EXPECT_EQ(again->store().list_devices(), hub->store().list_devices()) << "what is saved reads back";
}

TEST(RemoteFiles, temporaries_left_by_a_cut_save_are_removed_at_start) {
    testing::TempFolder folder;
    // Neither real file exists here, so the removal does not depend on finding one. The leading
    // dot and the tmp- part of the name mark the leftovers.
    testing::write_file(folder / ".remote_devices.json.tmp-1-2", "[partial");
    testing::write_file(folder / ".remote_prefs.json.tmp-1-2", "{");
    load_remote_files(folder / "remote_devices.json", folder / "remote_prefs.json", NOW);
    EXPECT_FALSE(std::filesystem::exists(folder / ".remote_devices.json.tmp-1-2"));
    EXPECT_FALSE(std::filesystem::exists(folder / ".remote_prefs.json.tmp-1-2"));
}

TEST(RemoteFiles, a_damaged_list_that_cannot_be_moved_is_never_written_over) {
    testing::TempFolder folder;
    auto const devices_path = folder / "remote_devices.json";
    testing::write_file(devices_path, "not json");
    // A folder the program may read but not change: the rename fails.
    ::chmod(folder.path().c_str(), 0500);
    auto hub = RemoteHub::load(RemotePaths::in(folder.path()), std::make_shared<ManualClock>(NOW));
    // Tried while the folder is still closed. The list in memory is empty because the file could
    // not be read, and saving that would destroy the only copy of the damaged text.
    auto saved = hub->save_devices();
    ::chmod(folder.path().c_str(), 0700);
    // Comes after the folder's mode has been restored, so the temporary folder can be cleaned up
    // even when the test is skipped.
    if (::geteuid() == 0) GTEST_SKIP() << "root may rename anyway";
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(testing::read_file(devices_path), "not json");
}

TEST(RemoteFiles, a_failed_save_is_answered) {
    testing::TempFolder folder;
    // The data folder's place is taken by a file: nothing can be written inside it.
    testing::write_file(folder / "data", "a file");
    // Loading succeeds with the path blocked; the failure appears only when something has to be
    // written, as an error value that the caller can show.
    auto hub = RemoteHub::load(RemotePaths::in(folder / "data"), std::make_shared<ManualClock>(NOW));
    auto saved = hub->save_devices();
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().message.find("could not be saved"), std::string::npos) << saved.error().message;
}

TEST(RemoteFiles, auto_revoke_setting_reading_rules) {
    struct Case {
        char const* text;
        std::optional<std::uint32_t> expected;
    };
    // Only a whole number from 1 up to the 32-bit limit sets the hours. Zero means no automatic
    // revoking, and 4294967296, one past the limit, is dropped instead of wrapping round. A wrong
    // type, a list or broken text has the same result as no setting.
    Case const cases[] = {
        {R"({"auto_revoke_hours":6})", 6},
        {R"({"auto_revoke_hours":0})", std::nullopt},
        {R"({"auto_revoke_hours":2.5})", std::nullopt},
        {R"({"auto_revoke_hours":-1})", std::nullopt},
        {R"({"auto_revoke_hours":null})", std::nullopt},
        {R"([6])", std::nullopt},
        {R"({"auto_revoke_hours":4294967296})", std::nullopt},
        {"{", std::nullopt},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        testing::TempFolder folder;
        testing::write_file(folder / "remote_prefs.json", c.text);
        EXPECT_EQ(load_remote_files(folder / "remote_devices.json", folder / "remote_prefs.json", NOW)
                      .auto_revoke_hours,
                  c.expected);
    }
    testing::TempFolder folder;
    ASSERT_TRUE(save_remote_prefs_file(folder / "remote_prefs.json", 12).ok());
    EXPECT_EQ(testing::read_file(folder / "remote_prefs.json"), R"({"auto_revoke_hours":12})");
}

}  // namespace
}  // namespace qv
