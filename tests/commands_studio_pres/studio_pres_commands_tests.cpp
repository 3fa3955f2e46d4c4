// The presentation library through its handlers: the answers and sentences a
// window sees, the rows left in the tables and the folders left on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../support/temp_folder.hpp"
#include "../support/test_paths.hpp"
#include "app/app_state.hpp"
#include "commands/studio_pres/studio_pres_commands.hpp"
#include "model/media_item.hpp"
#include "model/schedule.hpp"
#include "output/scene_store.hpp"
#include "store/media_schedule_store.hpp"
#include "store/presentation_store.hpp"
#include "store/schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

using testing::read_file;
using testing::TempFolder;

// Drives the presentation and slide template handlers over an in-memory database and a real
// temporary folder, since deleting a deck touches both. Tests send commands through call, plant
// rows directly with put_row when they need a state that the handlers would refuse, and read the
// stored text back with row. The folder tests follow one rule: a deck's picture folder stays while
// a stored deck, the current schedule, a saved service or a scene refers to it. A folder kept at
// deletion is cleared by a later delete command or by sweep_unused_deck_folders. This id is shared
// by the fixture deck and most folder tests.
constexpr char const* DECK_ID = "3f0c9a4e-1b2d-4c5e-8f70-91a2b3c4d5e6";

class StudioPresCommands : public ::testing::Test {
protected:
    void SetUp() override {
        state.data_dir = data.path();
        state.store = MUST(open_memory_store(state.data_dir));
    }

    // The answer as the window receives it, or "error: " and the sentence.
    std::string call(std::string const& name, std::string const& args = "{}") {
        // An unknown name gives a sentence without the "error: " opening, so it can't be mistaken
        // for a refusal by a handler.
        auto commands = studio_pres_commands();
        auto entry =
            std::find_if(commands.begin(), commands.end(), [&](auto const& row) { return row.name == name; });
        if (entry == commands.end()) return "no command " + name;
        auto reply = run_command(*entry, state, CommandCall(name, json::parse(args).value()));
        return reply ? reply->text() : "error: " + reply.error().message;
    }
    // Writes the text as it stands, without the reader that guards the save commands, so rows may
    // hold broken or odd JSON. The ASSERT inside a helper ends just the helper; the calling test
    // carries on with the failure recorded.
    void put_row(DocumentTable table, std::string const& id, std::string const& text) {
        ASSERT_TRUE(upsert_document(state.store->db(), table, id, text));
    }
    std::string row(DocumentTable table, std::string const& id) {
        auto text = load_document(state.store->db(), table, id);
        return text && *text ? **text : "<none>";
    }
    // Creates the folder where a deck's pictures live, below the store's media folder, with one
    // file in it, so that a removal has to deal with a folder that isn't empty. Returns the path
    // for later existence checks.
    std::filesystem::path deck_folder(std::string const& id) {
        auto folder = state.store->media_dir() / "presentations" / id;
        std::filesystem::create_directories(folder);
        testing::write_file(folder / "slide1.png", "png");
        return folder;
    }

    // Declared before state, so it is destroyed after it: the store is gone before the folder
    // object is.
    TempFolder data;
    AppState state;
};

TEST_F(StudioPresCommands, table_is_sorted_and_only_the_list_reaches_the_stage) {
    std::vector<std::string> names;
    for (auto const& row : studio_pres_commands()) {
        names.emplace_back(row.name);
        // The comparison works in both directions: the stage window must be admitted to the list
        // command and turned away from the other rows. The output windows are turned away from
        // them all.
        EXPECT_EQ(row.windows.admits(STAGE_WINDOW), row.name == "list_studio_presentations") << row.name;
        EXPECT_FALSE(row.windows.admits(OtherWindows::output())) << row.name;
    }
    // The exact sequence covers both the sorting and the completeness of the table.
    EXPECT_EQ(names, (std::vector<std::string>{"delete_slide_template", "delete_studio_presentation",
                                               "list_slide_templates", "list_studio_presentations",
                                               "load_studio_presentation", "save_slide_template",
                                               "save_studio_presentation"}));
}

TEST_F(StudioPresCommands, unreadable_arguments_give_the_reader_sentence_and_store_nothing) {
    struct Case {
        char const* name;
        char const* command;
        char const* args;
        char const* error;
    };
    // A slide that lacks both id and elements is reported for id, so the order in which fields are
    // checked is part of the sentence. The camel case and snake case spellings of a key count as
    // the same field, which is why giving both is a duplicate, reported under the camel case name.
    Case const cases[] = {
        {"slide without elements", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s"}]}})",
         "error: invalid args `presentation` for command `save_studio_presentation`: missing field "
         "`elements`"},
        {"slide without id or elements names id", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{}]}})",
         "error: invalid args `presentation` for command `save_studio_presentation`: missing field `id`"},
        {"a key with its second form", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s", "elements": [],
             "backgroundColor": "#000", "background_color": "#111"}]}})",
         "error: invalid args `presentation` for command `save_studio_presentation`: duplicate field "
         "`backgroundColor`"},
        {"header without align", "save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s", "elements": [], "header":
             {"text": "t", "font_size": 1, "font_family": "f", "color": "c", "bold": true, "italic": false}}]}})",
         "error: invalid args `presentation` for command `save_studio_presentation`: missing field `align`"},
        {"template without created_at", "save_slide_template",
         R"({"template": {"id": "", "name": "T", "category": "Custom"}})",
         "error: invalid args `template` for command `save_slide_template`: missing field `created_at`"},
        {"template slide without elements", "save_slide_template",
         R"({"template": {"id": "t", "name": "T", "category": "Custom", "slide": {"id": "s"}, "created_at": 1}})",
         "error: invalid args `template` for command `save_slide_template`: missing field `elements`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.command, c.args), c.error);
    }
    // Refused numbers: a fractional z_index, a negative or fractional version or created_at.
    char const* refused[][2] = {
        {"save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [{"id": "s", "elements": [
             {"id": "e", "kind": "text", "x": 0, "y": 0, "w": 1, "h": 1, "z_index": 1.5}]}]}})"},
        {"save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [], "version": -1}})"},
        {"save_studio_presentation",
         R"({"presentation": {"id": "p", "name": "n", "slides": [], "version": 2.5}})"},
        {"save_slide_template",
         R"({"template": {"id": "t", "name": "T", "category": "C", "created_at": -1}})"},
        {"save_slide_template",
         R"({"template": {"id": "t", "name": "T", "category": "C", "created_at": 1.5}})"},
    };
    for (auto const& [command, args] : refused) {
        SCOPED_TRACE(args);
        EXPECT_EQ(call(command, args).rfind("error: invalid args `", 0), 0u);
    }
    // Read after both loops: none of the refused presentations or templates left a row behind.
    EXPECT_EQ(call("list_studio_presentations"), "[]");
    EXPECT_EQ(call("list_slide_templates"), "[]");
}

TEST_F(StudioPresCommands, the_fixture_deck_is_stored_and_loaded_as_its_goldens) {
    // The fixture is inserted as raw text into the arguments, so it reaches the handler through
    // the same parsing as a window's request.
    auto input = read_file(std::filesystem::path(QV_SOURCE_DIR) / "tests/golden/presentation.input.json");
    ASSERT_EQ(call("save_studio_presentation", R"({"presentation": )" + input + "}"), "null");
    auto stored = row(DocumentTable::Presentations, DECK_ID);
    auto golden =
        read_file(std::filesystem::path(QV_SOURCE_DIR) / "tests/golden/presentation_document.pretty.json");
    // Everything but the time of the save, which is now.
    auto const at = stored.find("\"updated_at\": ");
    ASSERT_NE(at, std::string::npos);
    // Both texts are cut at updated_at, so the comparison covers the bytes before it, indentation
    // included.
    EXPECT_EQ(stored.substr(0, at), golden.substr(0, golden.find("\"updated_at\": ")));
    // The searched key with its quotes, colon and space is 14 characters long, so at + 14 is the
    // first digit. stoull stops at the first character that isn't a digit, so what follows the
    // number does no harm.
    EXPECT_GT(std::stoull(stored.substr(at + 14)), 1765862400u);
    // The loaded answer can be compared whole, because it doesn't carry the time of the save.
    EXPECT_EQ(
        call("load_studio_presentation", std::string(R"({"id": ")") + DECK_ID + "\"}"),
        read_file(std::filesystem::path(QV_SOURCE_DIR) / "tests/golden/custom_presentation.compact.json"));
}

TEST_F(StudioPresCommands, the_list_summarises_any_json_row_and_sorts_by_lower_case_name) {
    // Each row tests a fallback of the summary. A version of 2.0 or -1 and a time of -5 or 1.5
    // become 0; slides count when they are an array, so an object gives 0; a name that isn't text,
    // or a row that isn't an object, gives "Untitled". The row r6 isn't valid JSON and is left
    // out.
    put_row(DocumentTable::Presentations, "r1", R"({"name": "beta", "slides": [{}, {}], "version": 2,
        "updated_at": 1700000000})");
    put_row(DocumentTable::Presentations, "r2", R"({"name": "Alpha", "slides": [], "version": 2.0,
        "updated_at": -5})");
    put_row(DocumentTable::Presentations, "r3", R"({"name": "alpha", "slides": {}, "version": -1})");
    put_row(DocumentTable::Presentations, "r4", R"({"name": 7, "slides": {"a": 1}, "updated_at": 1.5})");
    put_row(DocumentTable::Presentations, "r5", R"(["not", "an", "object"])");
    put_row(DocumentTable::Presentations, "r6", R"({"name": "broken", )");
    // The summary takes the id of the row, r7, and not the "other" inside the text. The version
    // 4294967298 is 2^32 + 2, and its low 32 bits give the 2 expected below.
    put_row(DocumentTable::Presentations, "r7",
            R"({"id": "other", "name": "Éclair", "version": 4294967298})");
    // "Alpha" and "alpha" are equal in lower case and appear in the order of their ids, as do the
    // two "Untitled" rows. "Éclair" comes last because its first letter is encoded in UTF-8 with a
    // byte above the ASCII letters.
    EXPECT_EQ(call("list_studio_presentations"),
              R"([{"id":"r2","name":"Alpha","slide_count":0,"version":0,"updated_at":0},)"
              R"({"id":"r3","name":"alpha","slide_count":0,"version":0,"updated_at":0},)"
              R"({"id":"r1","name":"beta","slide_count":2,"version":2,"updated_at":1700000000},)"
              R"({"id":"r4","name":"Untitled","slide_count":0,"version":0,"updated_at":0},)"
              R"({"id":"r5","name":"Untitled","slide_count":0,"version":0,"updated_at":0},)"
              R"({"id":"r7","name":"Éclair","slide_count":0,"version":2,"updated_at":0}])");
    // Loading is stricter than listing: r4 appears in the list as "Untitled", but its numeric name
    // stops it from being read as a deck.
    EXPECT_EQ(
        call("load_studio_presentation", R"({"id": "r4"})").rfind("error: invalid type: integer `7`", 0), 0u);
    EXPECT_EQ(call("load_studio_presentation", R"({"id": "nope"})"), "error: Presentation 'nope' not found");
}

TEST_F(StudioPresCommands, a_save_keeps_an_unreadable_stored_deck_aside_before_replacing_it) {
    // Valid JSON, but the slides are a string, so it can't be read as a deck.
    put_row(DocumentTable::Presentations, "p", R"({"name": "old", "slides": "lost?"})");
    ASSERT_EQ(
        call("save_studio_presentation", R"({"presentation": {"id": "p", "name": "new", "slides": []}})"),
        "null");
    // Without this flag the loop would pass silently if no file had been set aside. The file is
    // found by its prefix because the rest of its name isn't fixed here.
    bool kept = false;
    for (auto const& entry : std::filesystem::directory_iterator(state.data_dir)) {
        auto name = entry.path().filename().string();
        if (name.rfind("presentation.unreadable-", 0) == 0) {
            kept = true;
            // The copy holds the old text byte for byte, so nothing is lost by replacing a row
            // that the program couldn't read.
            EXPECT_EQ(read_file(entry.path()), R"({"name": "old", "slides": "lost?"})");
        }
    }
    EXPECT_TRUE(kept);
    auto loaded = call("load_studio_presentation", R"({"id": "p"})");
    // Optional fields that the save didn't give come back as explicit nulls in a presentation, not
    // as absent keys.
    EXPECT_EQ(loaded, R"({"id":"p","name":"new","slides":[],"version":null,"theme":null,"masters":null})");
}

// A deck built in memory (the remote control's) whose theme nests deeper than any
// reader takes is refused before it could become a document that no longer loads.
TEST_F(StudioPresCommands, a_deck_nested_beyond_the_reader_limit_is_not_stored) {
    Json theme = Json::object();
    // Each pass puts the previous value inside a new object. After MAX_DEPTH passes there are
    // MAX_DEPTH + 1 nested objects, counting the empty one at the centre, before the deck's own
    // object is added around them.
    for (int level = 0; level < json::MAX_DEPTH; ++level) theme = Json{{"inner", theme}};
    CustomPresentation deck{"deep", "Deep", {}, std::nullopt, theme, std::nullopt};
    // The store function is called directly because arguments sent as text would have to pass the
    // JSON reader first, and its depth limit would stop this deck earlier.
    auto saved = save_presentation(*state.store, deck, 1);
    ASSERT_FALSE(saved);
    EXPECT_EQ(
        saved.error().message,
        "The presentation cannot be stored: its written form does not read back (recursion limit exceeded).");
    // The refusal comes before the write, so there is no row at all.
    EXPECT_EQ(row(DocumentTable::Presentations, "deep"), "<none>");
    // At the limit it is stored and loads back.
    Json shallow = Json::object();
    // MAX_DEPTH - 2 passes and the empty centre make MAX_DEPTH - 1 levels; the document's own
    // object around the theme brings the total to exactly MAX_DEPTH.
    for (int level = 0; level < json::MAX_DEPTH - 2; ++level) shallow = Json{{"inner", shallow}};
    deck.theme = shallow;
    ASSERT_TRUE(save_presentation(*state.store, deck, 1));
    // The load proves the point of the limit: what was accepted for storing can also be read back.
    EXPECT_TRUE(load_studio_presentation_core(state.store->db(), "deep"));
}

TEST_F(StudioPresCommands, delete_removes_a_uuid_decks_folder_and_never_a_path_from_another_id) {
    // The plain case: nothing else refers to the deck, so the one command removes both the row and
    // the folder with its picture.
    auto folder = deck_folder(DECK_ID);
    put_row(DocumentTable::Presentations, DECK_ID, R"({"name": "d", "slides": []})");
    EXPECT_EQ(call("delete_studio_presentation", std::string(R"({"id": ")") + DECK_ID + "\"}"), "null");
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(row(DocumentTable::Presentations, DECK_ID), "<none>");

    // "../x" names media/x from the presentations folder: the row goes, the folder stays.
    auto outside = state.store->media_dir() / "x";
    std::filesystem::create_directories(outside);
    put_row(DocumentTable::Presentations, "../x", R"({"name": "x", "slides": []})");
    EXPECT_EQ(call("delete_studio_presentation", R"({"id": "../x"})"), "null");
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_EQ(row(DocumentTable::Presentations, "../x"), "<none>");
    // A UUID without a folder or a row is no failure.
    EXPECT_EQ(call("delete_studio_presentation", R"({"id": "{3F0C9A4E-1B2D-4C5E-8F70-91A2B3C4D5E7}"})"),
              "null");
}

TEST_F(StudioPresCommands, a_deck_whose_slides_are_scheduled_keeps_its_pictures_until_unused) {
    auto folder = deck_folder(DECK_ID);
    Schedule schedule{"c", "Current", {}};
    CustomSlideData slide;
    // The scheduled slide refers to its deck by this id, not by a picture path, and that alone has
    // to keep the folder. No presentation row is stored in this test, so the schedule is the only
    // thing holding it.
    slide.presentation_id = DECK_ID;
    slide.presentation_name = "d";
    slide.slide_count = 1;
    schedule.items.push_back({"e1", DisplayItem(slide), std::nullopt});
    ASSERT_TRUE(save_current_schedule(*state.store, schedule));

    EXPECT_EQ(call("delete_studio_presentation", std::string(R"({"id": ")") + DECK_ID + "\"}"), "null");
    EXPECT_TRUE(std::filesystem::exists(folder / "slide1.png"));

    // Once the schedule no longer shows it, the next delete clears the kept folder.
    ASSERT_TRUE(save_current_schedule(*state.store, Schedule{"c", "Current", {}}));
    // The id given here has neither a row nor a folder. The command still goes over the folders
    // kept by earlier deletes, so the folder disappears without its own id being named again.
    EXPECT_EQ(call("delete_studio_presentation", R"({"id": "unrelated"})"), "null");
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(StudioPresCommands, a_deck_shown_only_by_a_saved_service_and_a_scene_survives_its_deletion) {
    auto folder = deck_folder(DECK_ID);
    put_row(DocumentTable::Presentations, DECK_ID, R"({"name": "d", "slides": []})");
    // A saved service that is not the current one holds one of its slides.
    CustomSlideData slide;
    slide.presentation_id = DECK_ID;
    slide.presentation_name = "d";
    slide.slide_count = 1;
    Schedule service{"svc", "Sunday", {}};
    service.items.push_back({"e1", DisplayItem(slide), std::nullopt});
    ASSERT_TRUE(store_service(*state.store, service));
    // A scene shows one of its pictures in a zone.
    MediaItem picture;
    picture.id = "m1";
    picture.name = "slide1.png";
    // The scene refers to the deck through the path of a file inside its folder; a media item has
    // no presentation id here to go by.
    picture.path = (folder / "slide1.png").string();
    Scene scene;
    scene.id = "scene-1";
    scene.name = "Welcome";
    scene.layout = SceneLayout{{SceneZone{.id = "z1", .item = DisplayItem(picture)}}};
    ASSERT_TRUE(store_scene(*state.store, scene));

    // Two uses protect the folder at this point, the service and the scene. They are taken away
    // one after the other below, so each is shown to be enough by itself.
    EXPECT_EQ(call("delete_studio_presentation", std::string(R"({"id": ")") + DECK_ID + "\"}"), "null");
    EXPECT_TRUE(std::filesystem::exists(folder / "slide1.png"));

    // Without the service the scene still shows it: neither a later delete nor a start keeps it from it.
    ASSERT_TRUE(delete_service(*state.store, "svc"));
    // Both ways of clearing are tried while the scene is the last use: the delete, which goes over
    // kept folders, and the sweep done at a start.
    EXPECT_EQ(call("delete_studio_presentation", R"({"id": "unrelated"})"), "null");
    sweep_unused_deck_folders(state);
    EXPECT_TRUE(std::filesystem::exists(folder / "slide1.png"));

    // Once nothing shows it, the next start removes it.
    ASSERT_TRUE(delete_document(state.store->db(), DocumentTable::Scenes, "scene-1"));
    sweep_unused_deck_folders(state);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(StudioPresCommands, the_start_sweep_removes_only_uuid_folders_that_nothing_refers_to) {
    constexpr char const* ORPHAN_ID = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    constexpr char const* COPIED_ID = "11111111-2222-4333-8444-555555555555";
    // Four folders stand for four outcomes: one whose deck is stored, one with no reference, one
    // used through another deck's slides, and one whose name isn't a UUID.
    auto stored = deck_folder(DECK_ID);
    auto orphan = deck_folder(ORPHAN_ID);
    auto copied = deck_folder(COPIED_ID);
    auto other = deck_folder("not-a-deck");
    // The deck has no slides that could mention its folder, so the row with the same id is what
    // keeps it.
    put_row(DocumentTable::Presentations, DECK_ID, R"({"name": "d", "slides": []})");
    // A copy of a deleted deck whose slides still point at the original's pictures.
    put_row(DocumentTable::Presentations, "copy",
            std::string(
                R"({"name": "copy", "slides": [{"background": {"type": "image", "value": "presentations/)") +
                COPIED_ID + R"(/slide1.png"}}]})");

    sweep_unused_deck_folders(state);
    EXPECT_TRUE(std::filesystem::exists(stored));
    EXPECT_FALSE(std::filesystem::exists(orphan));
    EXPECT_TRUE(std::filesystem::exists(copied / "slide1.png"));
    // The name isn't a UUID, so the sweep leaves the folder alone although nothing refers to it.
    EXPECT_TRUE(std::filesystem::exists(other));
    // The kept folder is remembered, so the delete that ends its last use clears it.
    ASSERT_TRUE(delete_document(state.store->db(), DocumentTable::Presentations, "copy"));
    // The row is already gone, so this command has nothing to delete in the table. It succeeds all
    // the same and clears the folder that the sweep had noted as kept.
    EXPECT_EQ(call("delete_studio_presentation", R"({"id": "copy"})"), "null");
    EXPECT_FALSE(std::filesystem::exists(copied));
    // The later clearing must not reach the folder of a deck that is still stored.
    EXPECT_TRUE(std::filesystem::exists(stored));
}

TEST_F(StudioPresCommands, templates_get_an_id_once_and_list_by_lower_case_name) {
    // The empty id asks for a new one, and the answer is the saved template with its id filled in,
    // which is how a window learns it.
    auto saved = json::parse(call("save_slide_template",
                                  R"({"template": {"id": "", "name": "beta", "category": "Custom",
                                      "slides": [], "created_at": 1765862400123}})"))
                     .value();
    auto const id = saved["id"].get<std::string>();
    // A UUID in its plain form has 32 hexadecimal digits and 4 hyphens, which makes 36 characters
    // and leaves no room for braces.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_TRUE(is_uuid_text(id));
    // The id is compared with a lower case copy of itself, so a capital anywhere in it fails the
    // check.
    EXPECT_EQ(id, [&] {
        auto lower = id;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        return lower;
    }());
    // Saving the answer again must keep the id, since it is no longer empty. The expected text
    // also shows that a missing slide is written as null and that created_at passes through
    // unchanged.
    EXPECT_EQ(call("save_slide_template", R"({"template": )" + json::write_compact(saved) + "}"),
              R"({"id":")" + id +
                  R"(","name":"beta","category":"Custom","slide":null,"slides":[],)"
                  R"("created_at":1765862400123})");
    // Stored before "a" on purpose: the two names are equal in lower case, and the list below
    // still puts "a" first, so the order doesn't follow the order of saving.
    ASSERT_NE(call("save_slide_template", R"({"template": {"id": "b", "name": "Alpha", "category": "C",
        "created_at": 1}})")
                  .rfind("error", 0),
              0u);
    ASSERT_NE(call("save_slide_template", R"({"template": {"id": "a", "name": "alpha", "category": "C",
        "created_at": 2}})")
                  .rfind("error", 0),
              0u);
    // This row lacks the category and created_at fields. It is left out of the list and doesn't
    // make the whole command fail.
    put_row(DocumentTable::SlideTemplates, "c", R"({"id": "c", "name": "unreadable"})");
    auto listed = json::parse(call("list_slide_templates")).value();
    std::vector<std::string> names;
    for (auto const& entry : listed) names.push_back(entry["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Alpha", "beta"}));
    EXPECT_EQ(call("delete_slide_template", R"({"id": "a"})"), "null");
    // "Alpha" and "beta" remain; the unreadable row is still in the table but isn't counted.
    EXPECT_EQ(json::parse(call("list_slide_templates")).value().size(), 2u);
}

}  // namespace
}  // namespace qv
