// The snapshot and the sanitisers: local paths of every form are removed from what
// reaches a device, and the snapshot is written with its keys in byte order.
#include <gtest/gtest.h>

#include "../support/temp_folder.hpp"
#include "fake_sources.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_sanitize.hpp"

namespace qv {
namespace {

TEST(RemoteSanitize, local_path_texts) {
    struct Case {
        char const* text;
        bool local;
    };
    // A drive counts only as a letter, a colon and a slash of either kind, so "C:" and "1:/x" are
    // not paths. The file and asset schemes match in any case, and surrounding white space is
    // ignored, including the no-break and ideographic spaces. A tilde needs its slash:
    // "~/Pictures" is local, "~user" is not.
    Case const cases[] = {
        {"C:\\Users\\op\\bg.png", true},
        {"d:/media/clip.mp4", true},
        {"\\\\server\\share\\a.png", true},
        {"\\\\", true},
        {" file:///C:/x.png ", true},
        {"FILE:///home/op/x.png", true},
        {"File:relative", true},
        {"/home/op/x.png", true},
        {"~/Pictures/x.png", true},
        {"asset://localhost/%2Fhome%2Fop%2Fx.png", true},
        {"ASSET://localhost/x", true},
        {"\u00a0\u2003/srv/x.png\u3000", true},
        {"C:", false},
        {"1:/x", false},
        {"https://example.org/x.png", false},
        {"data:image/png;base64,AAAA", false},
        {"John 3:16", false},
        {"~user", false},
        {"", false},
    };
    for (auto const& c : cases) {
        // Names the text in any failure, since the check inside the loop would otherwise look the
        // same for every case.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_local_path_text(c.text), c.local);
    }
}

TEST(RemoteSanitize, template_values) {
    struct Case {
        char const* name;
        char const* value;
        char const* expected;
    };
    // Two rules act here. A member whose key is known to hold a path is dropped whatever its
    // value, as "src" with the plain "a.png" is. Under any other key the member stays and only a
    // value that looks like a local path is emptied, as with "text" and "caption".
    Case const cases[] = {
        {"path keys go in any case, longer keys stay",
         R"({"logo_path":"C:\\l.png","Thumbnail":"x","thumbnail_url":"https://h/t.png","backgroundImage":"y","name":"T"})",
         R"({"name":"T","thumbnail_url":"https://h/t.png"})"},
        {"nested layers",
         R"({"layers":[{"src":"a.png","x":1},{"text":"\\\\srv\\s.png","y":2},{"caption":"/home/op/a"}]})",
         R"({"layers":[{"x":1},{"text":"","y":2},{"caption":""}]})"},
        {"other values stay", R"([1,true,null,"Amazing Grace",{"k":"v"}])",
         R"([1,true,null,"Amazing Grace",{"k":"v"}])"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Json value = Json::parse(c.value);
        sanitize_snapshot_paths(value);
        // The expected texts have their keys in sorted order, not in the order of the input:
        // "name" is last in the first case's input and first in its result.
        EXPECT_EQ(json::write_compact(value), c.expected);
    }
    // The general rules would drop the "path" member under "data". It has to survive here, because
    // only what lies under "template" is cleaned and "data" is passed on as it is.
    Json lower_third =
        Json::parse(R"({"data":{"path":"kept: data is not a template"},"template":{"logo_path":"C:\\x"}})");
    sanitize_lower_third_template(lower_third);
    EXPECT_EQ(json::write_compact(lower_third),
              R"({"data":{"path":"kept: data is not a template"},"template":{}})");
}

TEST(RemoteSanitize, display_items_by_variant_and_nested_zones) {
    struct Case {
        char const* name;
        char const* item;
        char const* expected_data;
    };
    // The media case expects the complete data, including members the input never had, such as
    // "fit_mode" and "volume" with their defaults: the item is read into its type, reduced and
    // written out again. A null expectation sends the case to the checks by type below.
    Case const cases[] = {
        {"media loses its path, tags and local details",
         R"({"type":"Media","data":{"id":"m","name":"Clip","path":"C:\\v\\clip.mp4","media_type":"Video","thumbnail_path":"C:\\t.png","tags":["x"],"description":"d","category":"c","content_hash":"h","duration":3.5}})",
         R"({"category":null,"content_hash":null,"description":null,"duration":3.5,"fit_mode":"contain","height":null,"id":"m","loop_playback":true,"media_type":"Video","name":"Clip","path":"","playback_rate":1.0,"tags":[],"thumbnail_path":null,"volume":1.0,"width":null})"},
        {"a song slide loses its lines and background",
         R"({"type":"Song","data":{"song_id":"s","title":"Grace","section_label":"V1","lines":["a","b"],"slide_index":1,"total_slides":3,"background":{"type":"Image","value":"/home/op/b.png"}}})",
         nullptr},
        {"a verse is unchanged",
         R"({"type":"Verse","data":{"book":"John","chapter":3,"verse":16,"text":"C:/not/a/path","version":"KJV"}})",
         nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Json value = Json::parse(c.item);
        // Proves that the case really is a display item. A value that can't be read as one goes
        // through the general rules instead, and the test would then be checking the wrong path
        // without noticing.
        auto readable = read_display_item(value);
        ASSERT_TRUE(readable.ok()) << readable.error().message;
        sanitize_display_item_value(value);
        // Three ways to check: the exact text for media, single members for a song, and equality
        // with the input for the verse.
        if (c.expected_data) {
            EXPECT_EQ(json::write_compact(value["data"]), c.expected_data);
        } else if (value["type"] == "Song") {
            // The lines become an empty array rather than disappearing, so the member keeps its
            // type for the reader. The label and the slide count stay, which is enough to show
            // where in the song the page is.
            EXPECT_EQ(value["data"]["lines"], Json::array());
            EXPECT_TRUE(value["data"]["background"].is_null());
            EXPECT_EQ(value["data"]["section_label"], "V1");
            EXPECT_EQ(value["data"]["total_slides"], 3);
        } else {
            // The verse's text, "C:/not/a/path", would count as a local path under the general
            // rules. It stays because a verse is handled by its type and not by what its text
            // looks like.
            EXPECT_EQ(value, Json::parse(c.item));
        }
    }

    // A zone of any source holding a media item has it reduced, recursively.
    Json composition = Json::parse(R"({"type":"SceneComposition","data":{"scene_id":"s","name":"S","zones":[
        {"id":"z1","source":{"type":"camera"},"item":{"type":"Media","data":{"id":"m","name":"n","path":"/home/op/a.mp4","media_type":"Video"}}},
        {"id":"z2","item":{"type":"SceneComposition","data":{"scene_id":"t","name":"T","zones":[
            {"id":"z3","item":{"type":"Media","data":{"id":"m2","name":"n2","path":"D:\\b.png","media_type":"Image"}}}]}}},
        {"id":"z4","source":{"type":"camera"},"item":{"type":"Camera","data":{"deviceId":"cam","opacity":1.0,"objectFit":"cover","mirrored":false}}}]}})");
    auto composition_read = read_display_item(composition);
    ASSERT_TRUE(composition_read.ok()) << composition_read.error().message;
    sanitize_display_item_value(composition);
    // The references point into the sanitised value, so they are taken after the call and show its
    // result.
    auto const& zones = composition["data"]["zones"];
    // The first zone has a camera as its source yet holds a media item: the item decides, not the
    // source.
    EXPECT_EQ(zones[0]["item"]["data"]["path"], "");
    // The second zone holds a composition of its own, so the path sits one level deeper and is
    // reached only if the reduction calls itself for nested zones.
    EXPECT_EQ(zones[1]["item"]["data"]["zones"][0]["item"]["data"]["path"], "");
    // A camera's device id is no path, and it must come through unchanged.
    EXPECT_EQ(zones[2]["item"]["data"]["deviceId"], "cam");

    // A value that is not an item goes through the general rules.
    Json not_an_item = Json::parse(R"({"path":"/x","label":"C:\\y"})");
    // Both general rules show in this one value: "path" is dropped for its key, while "label"
    // stays with its text emptied.
    sanitize_display_item_value(not_an_item);
    EXPECT_EQ(json::write_compact(not_an_item), R"({"label":""})");
}

// Members are initialised in the order they are declared, and the hub is loaded from the folder
// with the clock. Both must therefore stay above it.
struct SnapshotFixture {
    testing::TempFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000);
    std::shared_ptr<RemoteHub> hub = RemoteHub::load(RemotePaths::in(folder.path()), clock);
    testing::FakeSources sources;
};

TEST(RemoteSnapshot, keys_in_byte_order_and_no_controller_without_a_holder) {
    SnapshotFixture fixture;
    // This one change is what makes the revision 1 in the check further down.
    fixture.hub->publish_remote_change(RemoteEventKind::LogoChanged, Json{{"logo", true}}, std::nullopt);
    // The last two arguments are the reader's device id and the state of the lease. With neither
    // given, the snapshot has no "controller_device_id" member at all, rather than one that is
    // null.
    auto snapshot = build_remote_snapshot(*fixture.hub, fixture.sources, RemoteRole::Viewer, {}, std::nullopt,
                                          std::nullopt);
    auto value = write_remote_snapshot(snapshot).value();
    std::vector<std::string> keys;
    // Collects the keys in the order the value gives them, so the comparison covers their order as
    // well as which ones are present: 20 in this case.
    for (auto const& [key, member] : value.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"active_bible_version",
                                              "active_service",
                                              "background_logo",
                                              "bible_versions",
                                              "blackout",
                                              "capture_active",
                                              "connected",
                                              "controller_state",
                                              "live_item",
                                              "lower_third",
                                              "lt_templates",
                                              "output_visible",
                                              "overflow_camera_ids",
                                              "permissions",
                                              "protocol_version",
                                              "revision",
                                              "role",
                                              "schedule_entries",
                                              "songs",
                                              "staged_item"}));
    EXPECT_EQ(json::write_compact(value["controller_state"]), R"({"kind":"viewing"})");
    EXPECT_EQ(value["revision"], 1);
    EXPECT_EQ(value["active_bible_version"], "KJV");

    // The reader's own id, with the lease free or held by another device.
    std::string const reader = "0123456789abcdef0123456789abcdef";
    std::string const holder = "fedcba9876543210fedcba9876543210";
    // Reads the lease anew on every call, so the same lambda gives the state before and after
    // another device takes it.
    auto const for_reader = [&] {
        return write_remote_snapshot(build_remote_snapshot(*fixture.hub, fixture.sources, RemoteRole::Viewer,
                                                           {}, reader, fixture.hub->lease_snapshot()))
            .value();
    };
    auto const free = for_reader();
    // The id is the reader's own and is present even while nobody holds the lease. It doesn't say
    // who is in control; "controller_state" does.
    EXPECT_EQ(free["controller_device_id"], reader);
    EXPECT_EQ(json::write_compact(free["controller_state"]), R"({"kind":"viewing"})");
    fixture.hub->acquire_lease(holder, "Tablet");
    auto const held = for_reader();
    EXPECT_EQ(held["controller_device_id"], reader);
    // Once the tablet holds the lease, the holder appears inside "controller_state" and the
    // reader's id stays where it was.
    EXPECT_EQ(held["controller_state"]["device_id"], holder);
    // The 20 members of the first snapshot and "controller_device_id".
    EXPECT_EQ(held.size(), 21u);
}

TEST(RemoteSnapshot, reads_each_source_and_sanitises_what_it_holds) {
    SnapshotFixture fixture;
    auto& sources = fixture.sources;
    // Of three versions two are disabled, which leaves WEB as the whole list. The active version
    // is nevertheless expected to be KJV: the fallback takes the first version of the store and
    // does not look at whether that one is disabled.
    sources.versions = {"KJV", "WEB", "RV1909"};
    sources.settings_value.disabled_bible_versions = {"KJV", "RV1909"};
    sources.settings_value.is_blanked = true;
    sources.active_version = "RV1909";  // disabled: the store's first version is used
    sources.live =
        json::from_value<DisplayItem>(
            Json::parse(
                R"({"type":"Media","data":{"id":"m","name":"n","path":"C:\\a.png","media_type":"Image"}})"))
            .value();
    sources.lower_third_value =
        Json::parse(R"({"data":{"name":"A"},"template":{"logo_path":"C:\\l.png","id":"t"}})");
    // Four entries of which two survive. The one without a name gets an empty name, while the one
    // without an id and the bare number are left out, because nothing could refer to them.
    sources.templates = Json::parse(R"([{"id":"t1","name":"One"},{"id":"t2"},{"name":"no id"},5])");
    sources.service.summary = ServiceSummary{"svc", "Sunday", 1, 42};
    // The entry has no scene, and its item carries a local path, so the path must be emptied in
    // the schedule just as it is in the live item.
    sources.service.entries.push_back(
        {"e1",
         json::from_value<DisplayItem>(
             Json::parse(
                 R"({"type":"Media","data":{"id":"m","name":"n","path":"/a.png","media_type":"Image"}})"))
             .value(),
         std::nullopt});
    // Recording runs while the output is hidden, so capture_active has to follow the recording and
    // not the visible flag.
    sources.capture.recording_running = true;
    sources.visible = false;
    // The member given as nullopt gets no key when the song is written; only the id, the labels
    // and the title are expected.
    sources.songs = std::make_shared<std::vector<SongSummary> const>(
        std::vector<SongSummary>{{"s1", "Grace", std::nullopt, {"V1", "C"}}});

    auto value = write_remote_snapshot(build_remote_snapshot(*fixture.hub, sources, RemoteRole::Operator,
                                                             {.scripture = true}, std::nullopt, std::nullopt))
                     .value();
    EXPECT_EQ(value["bible_versions"], Json::parse(R"(["WEB"])"));
    EXPECT_EQ(value["active_bible_version"], "KJV");
    EXPECT_EQ(value["blackout"], true);
    EXPECT_EQ(value["live_item"]["data"]["path"], "");
    EXPECT_EQ(json::write_compact(value["lower_third"]), R"({"data":{"name":"A"},"template":{"id":"t"}})");
    EXPECT_EQ(json::write_compact(value["lt_templates"]),
              R"([{"id":"t1","name":"One"},{"id":"t2","name":""}])");
    EXPECT_EQ(json::write_compact(value["active_service"]),
              R"({"id":"svc","item_count":1,"name":"Sunday","updated_at":42})");
    EXPECT_EQ(value["schedule_entries"][0]["item"]["data"]["path"], "");
    // An absent scene leaves no key behind, unlike the staged item below, which is written as null
    // when there is none.
    EXPECT_FALSE(value["schedule_entries"][0].contains("scene_id"));
    EXPECT_EQ(value["capture_active"], true) << "recording while the output window is hidden";
    EXPECT_EQ(json::write_compact(value["songs"]),
              R"([{"id":"s1","section_labels":["V1","C"],"title":"Grace"}])");
    EXPECT_EQ(value["role"], "operator");
    EXPECT_TRUE(value["staged_item"].is_null());
}

TEST(RemoteSnapshot, song_summaries_are_kept_until_the_library_changes) {
    SongSummaryCache cache;
    int loads = 0;
    // Each load counts itself and puts the count in the song's id, so the result shows which load
    // it came from: "s1" for the first, "s2" for the second.
    auto load = [&] {
        ++loads;
        return std::vector<SongSummary>{{"s" + std::to_string(loads), "t", std::nullopt, {}}};
    };
    auto first = cache.get(1, load);
    auto again = cache.get(1, load);
    EXPECT_EQ(first, again) << "the same list is shared, not rebuilt";
    // Another number stands for a changed library and forces a new load. With the second get(1)
    // served from the cache, the three calls make two loads in all.
    auto changed = cache.get(2, load);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(changed->front().id, "s2");
}

TEST(RemoteSnapshot, song_play_order) {
    Song song;
    song.id = "s";
    song.title = "t";
    // The third section has no id, so a step can't name it; it can still be played by its label or
    // in stored order.
    song.sections = {
        {.id = "a", .label = "Verse"}, {.id = "b", .label = "Chorus"}, {.id = std::nullopt, .label = "End"}};
    EXPECT_EQ(song_play_order_labels(song), (std::vector<std::string>{"Verse", "Chorus", "End"}));
    // The arrangement decides both order and repeats. "Missing" names no section and is skipped,
    // "Chorus" is played twice, and "End" is left out because the arrangement doesn't name it.
    song.arrangement = {"Chorus", "Missing", "Verse", "Chorus"};
    EXPECT_EQ(song_play_order_labels(song), (std::vector<std::string>{"Chorus", "Verse", "Chorus"}));
    // Steps go before the labels and match by section id: "b" gives Chorus, "zz" matches nothing
    // and is skipped, "a" gives Verse.
    song.arrangement_steps =
        std::vector<SongArrangementStep>{{.section_id = "b"}, {.section_id = "zz"}, {.section_id = "a"}};
    EXPECT_EQ(song_play_order_labels(song), (std::vector<std::string>{"Chorus", "Verse"}));
    song.arrangement_steps = std::vector<SongArrangementStep>{{.section_id = "zz"}};
    EXPECT_EQ(song_play_order_labels(song), (std::vector<std::string>{"Chorus", "Verse", "Chorus"}))
        << "no step matched: the labels decide";
}

}  // namespace
}  // namespace qv
