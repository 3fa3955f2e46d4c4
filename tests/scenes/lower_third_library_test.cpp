// The lower-third template library, template files and the preset list: what
// the console and the phone get back, what stays in the store, and how damaged
// stored text and concurrent changes are survived.
#include <gtest/gtest.h>

#include <thread>

#include "../events/event_recorder.hpp"
#include "events/app_log.hpp"
#include "output/lower_third_presets.hpp"
#include "output/lower_third_templates.hpp"
#include "scenes_test_support.hpp"
#include "store/store_helpers.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
using testing::read_file;
using testing::write_file;

class LowerThirdLibrary : public testing::SceneStoreFixture {
protected:
    std::string stored(char const* key) { return kv_get(store->db(), key).value().value_or("<none>"); }
    void store_text(char const* key, std::string const& text) { ASSERT_TRUE(kv_set(store->db(), key, text)); }

    static LtPreset preset(std::string id, std::string label = "Label") {
        return LtPreset{.id = std::move(id),
                        .label = std::move(label),
                        .template_id = std::nullopt,
                        .data = LowerThirdFreeText{.text = "Welcome"}};
    }
    static std::string ids(std::vector<LtPreset> const& presets) {
        std::string out;
        for (auto const& p : presets) out += (out.empty() ? "" : ",") + p.id;
        return out;
    }
};

TEST_F(LowerThirdLibrary, templates_load_whatever_was_stored_and_text_that_is_not_json_as_empty) {
    EXPECT_EQ(load_lt_templates(*store).value(), Json::array());
    store_text(LT_TEMPLATES_KEY, R"({"not": "an array"})");
    EXPECT_EQ(load_lt_templates(*store).value(), json::parse(R"({"not": "an array"})").value());
    EventRecorder recorder;
    store_text(LT_TEMPLATES_KEY, "[{\"id\": ");
    EXPECT_EQ(load_lt_templates(*store).value(), Json::array());
    ASSERT_EQ(recorder.log_messages().size(), 1u);
    EXPECT_NE(recorder.log_messages()[0].find("Lower-third templates:"), std::string::npos);
}

TEST_F(LowerThirdLibrary, templates_are_stored_verbatim_and_found_by_id) {
    ASSERT_TRUE(save_lt_templates(*store, Json::array()));
    EXPECT_EQ(stored(LT_TEMPLATES_KEY), "[]");
    auto library = json::parse(
        R"([7, {"id": 3}, {"id": "t1", "name": "One", "extra": [1]}, {"id": "t1", "name": "Two"}])");
    ASSERT_TRUE(save_lt_templates(*store, library.value()));
    EXPECT_EQ(load_lt_templates(*store).value(), library.value());
    EXPECT_EQ(find_lt_template(*store, "t1").value()["name"], "One");
    EXPECT_FALSE(find_lt_template(*store, "3").has_value());
    EXPECT_FALSE(find_lt_template(*store, "missing").has_value());
}

TEST_F(LowerThirdLibrary, preset_save_replaces_in_place_or_appends_and_writes_the_pretty_list) {
    EXPECT_EQ(stored(LT_PRESETS_KEY), "<none>");
    EXPECT_TRUE(load_lt_presets(*store).value().empty());
    ASSERT_TRUE(save_lt_preset(*store, preset("a")));
    ASSERT_TRUE(save_lt_preset(*store, preset("b")));
    auto replaced = preset("a", "Renamed");
    replaced.template_id = "t1";
    auto list = save_lt_preset(*store, replaced).value();
    EXPECT_EQ(ids(list), "a,b");
    EXPECT_EQ(list[0].label, "Renamed");
    EXPECT_EQ(load_lt_presets(*store).value(), list);
    EXPECT_PRED2([](std::string const& text, std::string const& start) { return text.starts_with(start); },
                 stored(LT_PRESETS_KEY),
                 "[\n  {\n    \"id\": \"a\",\n    \"label\": \"Renamed\",\n    \"template_id\": \"t1\",\n    "
                 "\"data\": {\n"
                 "      \"kind\": \"FreeText\",\n      \"data\": {\n        \"text\": \"Welcome\"\n      }\n "
                 "   }\n  },\n  {\n");
    EXPECT_NE(stored(LT_PRESETS_KEY).find("\"template_id\": null"), std::string::npos);
    EXPECT_EQ(stored(LT_PRESETS_KEY).back(), ']');
}

TEST_F(LowerThirdLibrary, preset_delete_removes_every_match_and_rewrites_an_unchanged_list) {
    store_text(LT_PRESETS_KEY, json::write_pretty(json::parse(R"([
        {"id": "x", "label": "1", "data": {"kind": "FreeText", "data": {"text": "t"}}},
        {"id": "y", "label": "2", "data": {"kind": "FreeText", "data": {"text": "t"}}},
        {"id": "x", "label": "3", "data": {"kind": "FreeText", "data": {"text": "t"}}}])")
                                                      .value()));
    EXPECT_EQ(ids(delete_lt_preset(*store, "nobody").value()), "x,y,x");
    EXPECT_EQ(ids(delete_lt_preset(*store, "x").value()), "y");
    EXPECT_EQ(ids(load_lt_presets(*store).value()), "y");
    EXPECT_EQ(delete_lt_preset(*store, "y").value().size(), 0u);
    EXPECT_EQ(stored(LT_PRESETS_KEY), "[]");
}

TEST_F(LowerThirdLibrary, an_unreadable_preset_is_skipped_logged_and_kept_until_its_id_is_saved_or_deleted) {
    store_text(LT_PRESETS_KEY, R"([
        {"id": "good1", "label": "1", "data": {"kind": "FreeText", "data": {"text": "t"}}},
        {"id": "bad", "label": "no data"},
        "not even an object",
        {"id": "good2", "label": "2", "data": {"kind": "FreeText", "data": {"text": "t"}}}])");
    EventRecorder recorder;
    EXPECT_EQ(ids(load_lt_presets(*store).value()), "good1,good2");
    auto messages = recorder.log_messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("position 2"), std::string::npos);
    EXPECT_NE(messages[0].find("missing field `data`"), std::string::npos);

    // Saving another preset keeps the damaged ones in the store.
    EXPECT_EQ(ids(save_lt_preset(*store, preset("new")).value()), "good1,good2,new");
    EXPECT_NE(stored(LT_PRESETS_KEY).find("no data"), std::string::npos);
    EXPECT_NE(stored(LT_PRESETS_KEY).find("not even an object"), std::string::npos);
    // The operator can replace or remove a damaged one by its id.
    EXPECT_EQ(ids(save_lt_preset(*store, preset("bad")).value()), "good1,good2,new,bad");
    EXPECT_EQ(stored(LT_PRESETS_KEY).find("no data"), std::string::npos);
    ASSERT_TRUE(json::parse(stored(LT_PRESETS_KEY)));
}

TEST_F(LowerThirdLibrary, a_stored_list_that_is_not_an_array_reads_as_empty_with_a_log_line) {
    for (auto const* text : {"{\"id\": \"a\"}", "[{\"id\": "}) {
        SCOPED_TRACE(text);
        store_text(LT_PRESETS_KEY, text);
        EventRecorder recorder;
        EXPECT_TRUE(load_lt_presets(*store).value().empty());
        ASSERT_EQ(recorder.log_messages().size(), 1u);
        EXPECT_NE(recorder.log_messages()[0].find("Lower-third presets:"), std::string::npos);
    }
}

TEST_F(LowerThirdLibrary, concurrent_preset_saves_all_survive) {
    constexpr int WRITERS = 8;
    constexpr int SAVES_EACH = 10;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < WRITERS; ++writer) {
        writers.emplace_back([&, writer] {
            for (int save = 0; save < SAVES_EACH; ++save) {
                ASSERT_TRUE(
                    save_lt_preset(*store, preset(std::to_string(writer) + "-" + std::to_string(save))));
            }
        });
    }
    for (auto& thread : writers) thread.join();
    EXPECT_EQ(load_lt_presets(*store).value().size(), static_cast<std::size_t>(WRITERS * SAVES_EACH));
}

TEST_F(LowerThirdLibrary, preset_lookup_and_database_failures_answer_sentences) {
    ASSERT_TRUE(save_lt_preset(*store, preset("p1")));
    EXPECT_EQ(find_lt_preset(*store, "p1").value().id, "p1");
    EXPECT_EQ(find_lt_preset(*store, "P1").error().message, "Preset 'P1' not found");
    break_table("kv_store");
    EXPECT_EQ(save_lt_preset(*store, preset("p2")).error().message, "no such table: kv_store");
    EXPECT_EQ(load_lt_templates(*store).error().message, "no such table: kv_store");
}

TEST_F(LowerThirdLibrary, a_preset_is_shown_in_the_requested_then_the_stored_then_the_given_template) {
    ASSERT_TRUE(save_lt_templates(*store, json::parse(R"([{"id": "t1", "name": "Stored"}])").value()));
    auto named = preset("p");
    named.template_id = "t1";
    auto unknown = preset("q");
    unknown.template_id = "gone";
    struct Case {
        char const* name;
        LtPreset preset;
        std::optional<Json> requested;
        char const* expected;
    };
    Case const cases[] = {
        {"a non-empty object wins", named, json::parse(R"({"id": "x"})").value(), R"({"id": "x"})"},
        {"an empty object falls to the stored one", named, Json::object(),
         R"({"id": "t1", "name": "Stored"})"},
        {"absent falls to the stored one", named, std::nullopt, R"({"id": "t1", "name": "Stored"})"},
        {"no match keeps an empty object", unknown, Json::object(), "{}"},
        {"no match keeps a non-object", unknown, Json(5), "5"},
        {"no template id and null gives an empty object", preset("r"), Json(nullptr), "{}"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_preset_template(*store, c.preset, c.requested), json::parse(c.expected).value());
    }
}

TEST_F(LowerThirdLibrary, template_files_are_size_capped_type_checked_and_held_to_the_data_folder) {
    write_file(folder / "media/pic.png", "png");
    write_file(folder.path().parent_path() / (folder.path().filename().string() + "-other/pic.png"), "png");
    auto outside_neighbour = folder.path().string() + "-other/pic.png";
    auto inside_absolute = (folder / "media/pic.png").string();
    struct Case {
        char const* name;
        std::string text;
        std::string error;  // empty: imported
    };
    Case const cases[] = {
        {"partial template", R"({"id": "old", "name": "N", "bgType": "gradient", "future": {"x": 1}})", ""},
        {"relative picture in the library", R"({"bgImagePath": "pic.png"})", ""},
        {"absolute picture inside", R"({"bgImagePath": ")" + inside_absolute + "\"}", ""},
        {"not json", "{\"name\": ", "Invalid template file: EOF while parsing a value at line 1 column 9"},
        {"not an object", "[1]", "Invalid template file: the file does not hold one JSON object."},
        {"number as text", R"({"bgOpacity": "85"})",
         "Invalid template file: the member `bgOpacity` must be a number."},
        {"text as number", R"({"name": 3})", "Invalid template file: the member `name` must be a text."},
        {"flag as text", R"({"bgBlur": "yes"})",
         "Invalid template file: the member `bgBlur` must be true or false."},
        {"relative picture climbing out", R"({"bgImagePath": "../../../etc/passwd"})",
         "The template's background image \"../../../etc/passwd\" is outside the app data folder; import the "
         "picture into the media library first."},
        {"absolute picture in a neighbour folder", R"({"bgImagePath": ")" + outside_neighbour + "\"}",
         "The template's background image \"" + outside_neighbour +
             "\" is outside the app data folder; import the picture into the media library first."},
        {"absolute picture missing", R"({"bgImagePath": "/no/such/pic.png"})",
         "The template's background image \"/no/such/pic.png\" cannot be reached: No such file or "
         "directory."},
        {"too large", "{\"name\": \"" + std::string(MAX_LT_TEMPLATE_FILE_BYTES, 'x') + "\"}",
         "Invalid template file: the text is larger than 256 KiB."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto imported = import_lt_template_text(c.text, folder.path());
        if (c.error.empty()) {
            ASSERT_TRUE(imported) << imported.error().message;
            EXPECT_EQ(imported->at("id").get<std::string>().size(), 36u);
        } else {
            EXPECT_EQ(imported ? "<imported>" : imported.error().message, c.error);
        }
    }
    auto kept = import_lt_template_text(cases[0].text, folder.path()).value();
    EXPECT_EQ(kept["future"], json::parse(R"({"x": 1})").value());
    EXPECT_NE(kept["id"], import_lt_template_text(cases[0].text, folder.path()).value()["id"]);
}

TEST_F(LowerThirdLibrary, template_files_round_trip_and_bad_files_are_refused) {
    EXPECT_EQ(lt_template_file_name("Sunday  Main\tTitle"), "sunday_main_title.lttemplate");
    EXPECT_EQ(lt_template_file_name("Ünïcode Name"), "ünïcode_name.lttemplate");
    auto lt_template = json::parse(R"({"id": "t1", "name": "Sunday", "bgOpacity": 85})").value();
    auto path = folder / "out/sunday.lttemplate";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(write_lt_template_file(path, lt_template));
    EXPECT_EQ(read_file(path), "{\n  \"bgOpacity\": 85,\n  \"id\": \"t1\",\n  \"name\": \"Sunday\"\n}");
    auto back = read_lt_template_file(path, folder.path()).value();
    EXPECT_EQ(back["name"], "Sunday");
    EXPECT_NE(back["id"], "t1");

    EXPECT_EQ(write_lt_template_file(path, Json::array()).error().message,
              "Invalid template file: the file does not hold one JSON object.");
    write_file(folder / "big.lttemplate", std::string(MAX_LT_TEMPLATE_FILE_BYTES + 1, ' '));
    write_file(folder / "latin1.lttemplate", "{\"name\": \"caf\xe9\"}");
    auto big = (folder / "big.lttemplate").string();
    auto missing = (folder / "missing.lttemplate").string();
    EXPECT_EQ(read_lt_template_file(big, folder.path()).error().message,
              "The template file \"" + big + "\" is larger than 256 KiB; it is not a lower-third template.");
    EXPECT_EQ(read_lt_template_file(missing, folder.path()).error().message,
              "The template file \"" + missing + "\" cannot be read: No such file or directory.");
    EXPECT_EQ(read_lt_template_file(folder / "latin1.lttemplate", folder.path()).error().message,
              "Invalid template file: the file is not UTF-8 text.");
    EXPECT_EQ(write_lt_template_file(folder / "big.lttemplate/y.lttemplate", lt_template)
                  .error()
                  .message.substr(0, 19),
              "The template file \"");
}

}  // namespace
}  // namespace qv
