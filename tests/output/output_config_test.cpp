// Output configurations: how a list reads and writes, the built-in list, and the list
// rules (no console window, no repeated id or window label).
#include "output/output_config.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Holds the members of a record without braces, id or optional keys such as program_bus and
// window_label, so a case can put an id in front and append optional keys without repeating one.
constexpr char const* MINIMAL =
    R"("kind":"window","label":"L","enabled":true,"visible":false,"source":{"type":"live"},)"
    R"("geometry":{"width":1,"height":2},"overlays":{"props":true,"lower_third":false,"logo":true})";

// Replaces the first match only, in its own copy, so the caller's text stays as it was. The
// searched text must occur: otherwise find returns npos and replace throws std::out_of_range.
std::string replaced(std::string text, std::string const& from, std::string const& to) {
    return text.replace(text.find(from), from.size(), to);
}

// One configuration read from `object_body` (members inside the braces), written back.
std::string round_trip(std::string const& object_body) {
    // The reader takes a whole list, so the body is wrapped as a list of one; front() below relies
    // on that one record being there.
    auto configs = read_output_configs_text("[{" + object_body + "}]");
    // A refusal comes back through the same string as a result, and the "error: " prefix tells the
    // two apart for the test below.
    if (!configs) return "error: " + configs.error().message;
    return json::to_compact(configs->front());
}

TEST(OutputConfig, reads_and_writes_by_the_record_rules) {
    struct Case {
        char const* name;
        std::string body;
        std::string expected;
    };
    std::string const base = std::string(R"("id":"x",)") + MINIMAL;
    // The comparison is on text, so the key order counts too. An absent program_bus is filled in
    // and an absent presentation is written as null, while an absent monitor_name or window_label
    // leaves no key at all.
    std::string const written_base =
        R"({"id":"x","kind":"window","label":"L","enabled":true,"visible":false,"source":{"type":"live"},)"
        R"("program_bus":"primary","geometry":{"width":1,"height":2},"presentation":null,)"
        R"("overlays":{"props":true,"lower_third":false,"logo":true}})";
    // The scene case gives scene_id before type and expects type first: the written order does not
    // follow the order read. The destination case cuts the last character, the closing brace, off
    // written_base to append one more member, then closes the record again.
    Case const cases[] = {
        {"program_bus defaults to primary; absent optionals left out", base, written_base},
        {"explicit nulls read as absent",
         base + R"(,"presentation":null,"monitor_name":null,"window_label":null)", written_base},
        {"an unknown key disappears", base + R"(,"colour":"red")", written_base},
        {"an empty presentation is written {}", base + R"(,"presentation":{})",
         R"({"id":"x","kind":"window","label":"L","enabled":true,"visible":false,"source":{"type":"live"},)"
         R"("program_bus":"primary","geometry":{"width":1,"height":2},"presentation":{},)"
         R"("overlays":{"props":true,"lower_third":false,"logo":true}})"},
        {"a scene source keeps its id",
         std::string(R"("id":"x","source":{"scene_id":"s1","type":"scene"},)") +
             R"("kind":"window","label":"L","enabled":true,"visible":false,)"
             R"("geometry":{"width":1,"height":2},)"
             R"("overlays":{"props":true,"lower_third":false,"logo":true})",
         R"({"id":"x","kind":"window","label":"L","enabled":true,"visible":false,)"
         R"("source":{"type":"scene","scene_id":"s1"},"program_bus":"primary","geometry":{"width":1,"height":2},)"
         R"("presentation":null,"overlays":{"props":true,"lower_third":false,"logo":true}})"},
        {"a destination fills platform, mode, enabled and audio",
         base + R"(,"stream_destinations":[{"id":"d","label":"D","url":"rtmp://h/a"}])",
         written_base.substr(0, written_base.size() - 1) +
             R"(,"stream_destinations":[{"id":"d","label":"D","platform":"","mode":"","url":"rtmp://h/a",)"
             R"("enabled":true,"audio":true}]})"},
        {"a destination needs its url", base + R"(,"stream_destinations":[{"id":"d","label":"D"}])",
         "error: missing field `url`"},
        {"kind is lower case only", replaced(base, R"("window")", R"("Window")"),
         "error: unknown variant `Window`"},
        {"a scene source needs scene_id", replaced(base, R"({"type":"live"})", R"({"type":"scene"})"),
         "error: missing field `scene_id`"},
        {"the source type is lower case", replaced(base, R"({"type":"live"})", R"({"type":"Live"})"),
         "error: unknown variant `Live`"},
        {"a repeated key refuses the record", base + R"(,"id":"y")", "error: duplicate field `id`"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = round_trip(c.body);
        // Refusals are compared by their beginning only, so the message may go on after the field
        // or variant name. Successful results must match in full.
        if (c.expected.starts_with("error: ")) {
            EXPECT_TRUE(got.starts_with(c.expected)) << got;
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(OutputConfig, the_first_builtin_output_has_its_documented_form) {
    auto defaults = default_output_configs();
    // Stops the test here on a wrong count, because the lines below index up to element 4.
    ASSERT_EQ(defaults.size(), 5u);
    EXPECT_EQ(json::to_compact(defaults.front()),
              R"({"id":"output","kind":"window","label":"Projection","enabled":true,"visible":false,)"
              R"("source":{"type":"live"},"program_bus":"primary","geometry":{"width":1920,"height":1080},)"
              R"("presentation":null,"overlays":{"props":true,"lower_third":true,"logo":true},)"
              R"("window_label":"output"})");
    std::vector<std::string> ids;
    for (auto const& config : defaults) ids.push_back(config.id);
    // The order is part of the check: other tests reach these outputs by position, such as 2 for
    // overflow and 4 for stream-main.
    EXPECT_EQ(ids, (std::vector<std::string>{"output", "stage", "overflow", "record-main", "stream-main"}));
    EXPECT_EQ(defaults[2].program_bus, "aux-overflow");
    // With no stream key set, the written streaming settings have no key member, not even an empty
    // one.
    EXPECT_EQ(json::to_compact(*defaults[4].streaming), R"({"mode":"whip","url":""})");
    // The built-in list has to pass the same rules as a list from elsewhere; the next test depends
    // on it, since it breaks one rule at a time starting from this list.
    EXPECT_TRUE(check_output_configs(defaults));
}

TEST(OutputConfig, list_rules_refuse_the_console_window_and_repeats) {
    // Each call changes a fresh built-in list, so one case cannot affect the next. The result is
    // "ok" or the refusal sentence.
    auto with = [](auto change) {
        auto configs = default_output_configs();
        change(configs);
        auto checked = check_output_configs(configs);
        return checked ? std::string("ok") : checked.error().message;
    };
    EXPECT_EQ(with([](auto& c) { c[1].window_label = "main"; }),
              "The output \"stage\" names the console window \"main\"; an output must use its own window.");
    // Element 3 is record-main; giving it the id of element 0 makes the repeat. The message names
    // the repeated id, not the positions.
    EXPECT_EQ(with([](auto& c) { c[3].id = "output"; }),
              "Two outputs have the id \"output\"; give each output its own id.");
    EXPECT_EQ(with([](auto& c) { c[2].window_label = "stage"; }),
              "Two outputs use the window \"stage\"; a window can show only one output.");
    // A label that no built-in output has is accepted, so the rule is about repeats and the
    // console window, not about a fixed set of names.
    EXPECT_EQ(with([](auto& c) { c[3].window_label = "capture-2"; }), "ok");
}

TEST(OutputConfig, stream_keys_stay_out_of_broadcasts_and_survive_a_list_without_them) {
    auto current = default_output_configs();
    // Keys live in two places, the streaming settings and each stream destination, and both have
    // to be stripped and restored.
    current[4].streaming->stream_key = "live_secret";
    current[4].stream_destinations = std::vector<StreamDestination>{
        {.id = "yt", .label = "YouTube", .url = "rtmp://a", .stream_key = "yt_secret"},
        {.id = "fb", .label = "Facebook", .url = "rtmp://b", .stream_key = "fb_secret"}};

    // The result is a separate list; current must still hold its keys, because keep_stream_keys
    // takes them from there below.
    auto broadcast = without_stream_keys(current);
    // All three test keys contain the searched word, so one search covers both places where keys
    // are held.
    EXPECT_EQ(json::to_compact(broadcast).find("secret"), std::string::npos);

    // A list that came back from a window without keys keeps them; "" clears one.
    auto incoming = broadcast;
    (*incoming[4].stream_destinations)[1].stream_key = "";
    // An absent key means "not sent" and is filled from current, while an empty one means "clear
    // it" and ends up absent. So the first destination gets its key back and the second loses it.
    auto kept = keep_stream_keys(incoming, current);
    EXPECT_EQ(kept[4].streaming->stream_key, "live_secret");
    EXPECT_EQ((*kept[4].stream_destinations)[0].stream_key, "yt_secret");
    EXPECT_EQ((*kept[4].stream_destinations)[1].stream_key, std::nullopt);
}

}  // namespace
}  // namespace qv
