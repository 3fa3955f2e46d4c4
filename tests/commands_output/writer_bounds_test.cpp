// What a writer stores, its reader takes back: for each bounded writer, an input at
// the bound is stored and reads back after a restart, and an input one step past it is
// refused with a sentence and leaves the stored copy as it was.
#include <gtest/gtest.h>

#include <functional>

#include "../commands_windows/fake_shell.hpp"
#include "../support/command_answer.hpp"
#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "commands/command_table.hpp"
#include "model/prop_item.hpp"
#include "output/display_state.hpp"
#include "output/output_registry.hpp"
#include "output/outputs_file.hpp"
#include "output/props_list.hpp"
#include "output/scene_record.hpp"
#include "store/dashboard_cache.hpp"
#include "store/live_settings.hpp"
#include "store/props_store.hpp"
#include "store/secret_box.hpp"
#include "store/store_helpers.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

// A data folder with the output registry and a store, started again on demand.
struct BoundsFixture {
    testing::TempFolder folder;
    // The store in here outlives each call to start(), while the registry, the buses, the display
    // and the shell are replaced.
    AppState state;

    BoundsFixture() { start(); }

    // Serves as both first start and restart. The registry and display are built anew from the
    // folder and the store's settings, so what a test reads afterwards comes from saved data and
    // not from objects left in memory.
    void start() {
        state.data_dir = folder.path();
        // Opened once only: an in-memory store has no file to come back from, so opening another
        // one on restart would lose the props that the set_props case reads back.
        if (!state.store) state.store = MUST(open_memory_store(state.data_dir));
        // This shared_ptr points at the live settings but shares ownership of the whole store, so
        // the store stays alive as long as the registry or the display holds a copy.
        std::shared_ptr<LiveSettings> settings(state.store, &state.store->live_settings());
        auto outputs = load_output_registry(folder.path(), settings);
        state.outputs = outputs.registry;
        state.output_buses = outputs.buses;
        state.display = DisplayState::create(settings);
        state.shell = std::make_shared<testing::FakeShell>();
    }

    // Runs a command through the same table entry a caller would reach, as the caller "main", and
    // drops its answer. TRY hands a refusal straight back, so tests see only success or the error.
    Result<void> call(std::string const& name, Json args) {
        auto const* entry = find_command(command_table(), name);
        // A mistyped command name also comes back as an error, so a test must check the message as
        // well before it counts a failure as the refusal it wants.
        if (!entry) return Error::not_found("no command " + name);
        TRY(testing::answer_as_value(*entry, state, CommandCall(name, std::move(args), Caller{"main"})));
        return {};
    }

    // Edits a copy of the current configs and returns it as JSON. The registry itself stays as it
    // was until the result goes through outputs_update.
    Json configs_with(std::function<void(std::vector<OutputConfig>&)> const& change) {
        auto configs = state.outputs->snapshot_configs();
        change(configs);
        return json::to_value(configs);
    }
};

// The label length at which outputs.json reaches its bound exactly.
std::size_t label_filling_the_file() {
    auto configs = default_output_configs();
    // The label has to be empty while the text is measured, or its own characters would be counted
    // as part of the fixed size.
    configs[0].label.clear();
    auto text = outputs_file_text(configs, nullptr).value();
    // Each 'x' of the label takes one byte in the file, so the bytes left over are the label's
    // length. If the text without it took 3,000 bytes, the 8 MiB bound of 8,388,608 would leave
    // 8,385,608.
    return MAX_OUTPUTS_FILE_BYTES - text.size();
}

// Each entry is a copy of the default at index 3 with an id of its own, from "rec-0" up to "rec-"
// and count - 1. A count of zero gives an empty list.
std::vector<OutputConfig> recorders(std::size_t count) {
    std::vector<OutputConfig> configs;
    for (std::size_t index = 0; index < count; ++index) {
        auto recorder = default_output_configs()[3];
        recorder.id = "rec-" + std::to_string(index);
        configs.push_back(std::move(recorder));
    }
    return configs;
}

// The five built-in outputs followed by `count` recorders.
std::vector<OutputConfig> builtins_and_recorders(std::size_t count) {
    // The built-in outputs keep their default positions at the front, so recorder n sits at index
    // 5 + n.
    auto configs = default_output_configs();
    for (auto& recorder : recorders(count)) configs.push_back(std::move(recorder));
    return configs;
}

// Arrays nested `levels` deep: [[...]].
Json nested(int levels) {
    Json value = Json::array();
    // Each pass wraps the value once more, starting from [] as level 1: nested(3) makes two passes
    // and gives [[[]]].
    for (int level = 1; level < levels; ++level) value = Json::array({value});
    return value;
}

// One row per writer. The test calls `write` twice on the same fixture, first past the bound and
// then at it, and `reads_back` after the restart.
struct Case {
    char const* name;
    // Writes the input at the bound (past = false) or one step past it.
    std::function<Result<void>(BoundsFixture&, bool past)> write;
    // After a restart: whether the input written at the bound is what reads back.
    std::function<bool(BoundsFixture&)> reads_back;
    // Compared as a prefix, so a row may leave out the end of a longer message.
    char const* refusal_begins;
};

TEST(WriterBounds, at_the_bound_reads_back_after_a_restart_and_past_it_is_refused) {
    // Kept outside the table because the first row's lambdas capture it by reference and use it
    // when the loop runs.
    std::size_t const long_label = label_filling_the_file();
    Case const cases[] = {
        {"outputs_update: a label that fills outputs.json",
         [&](BoundsFixture& f, bool past) {
             // `past` adds as 0 or 1, so the same expression gives the label that fills the file
             // exactly and the one that makes it a single byte too large.
             return f.call("outputs_update", Json{{"configs", f.configs_with([&](auto& configs) {
                                                       configs[0].label = std::string(long_label + past, 'x');
                                                   })}});
         },
         [&](BoundsFixture& f) { return f.state.outputs->snapshot_configs()[0].label.size() == long_label; },
         "The output settings could not be saved: they would be larger than 8 MiB"},
        {"outputs_update: a stream key",
         [](BoundsFixture& f, bool past) {
             // Index 4 is the built-in output with streaming settings. Its key gets 4096
             // characters at the bound and 4097 past it.
             return f.call("outputs_update", Json{{"configs", f.configs_with([&](auto& configs) {
                                                       configs[4].streaming->stream_key =
                                                           std::string(MAX_SECRET_BYTES + past, 'k');
                                                   })}});
         },
         [](BoundsFixture& f) {
             // Compares the whole key, so a stored copy that was cut short or altered fails as
             // well.
             return f.state.outputs->snapshot_configs()[4].streaming->stream_key ==
                    std::string(MAX_SECRET_BYTES, 'k');
         },
         "A stream key may be at most 4096 characters long."},
        {"outputs_update: the number of outputs",
         [](BoundsFixture& f, bool past) {
             // With five built-in outputs this asks for 64 - 5 = 59 recorders at the bound, or 60
             // past it, for lists of 64 and 65.
             auto const builtins = default_output_configs().size();
             return f.call(
                 "outputs_update",
                 Json{{"configs", json::to_value(builtins_and_recorders(MAX_OUTPUTS - builtins + past))}});
         },
         [](BoundsFixture& f) {
             // The last of the 64 entries must be the 59th recorder, rec-58, which shows that the
             // end of the list survived and the order held.
             auto configs = f.state.outputs->snapshot_configs();
             return configs.size() == MAX_OUTPUTS && configs[MAX_OUTPUTS - 1].id == "rec-58";
         },
         "invalid args `configs` for command `outputs_update`: A list of outputs may hold at most 64 "
         "outputs; "
         "this one holds 65."},
        {"set_props: the number of props",
         [](BoundsFixture& f, bool past) {
             // All props share one id, since only their number matters here. The read-back expects
             // all 256, so equal ids must not be merged on the way to the store.
             std::vector<PropItem> props(MAX_PROPS + past, PropItem{.id = "clock", .kind = "clock"});
             return f.call("set_props", Json{{"props", json::to_value(props)}});
         },
         [](BoundsFixture& f) {
             // Looks at the stored text itself. value() unwraps the read, and the check of
             // `stored` covers a key that was never written.
             auto stored = kv_get(f.state.store->db(), PROPS_KEY).value();
             return stored && json::parse(*stored).value().size() == MAX_PROPS;
         },
         "A props list may hold at most 256 props; this one holds 257."},
        {"the dashboard cache: a plan nested to the reader's limit",
         [](BoundsFixture& f, bool past) -> Result<void> {
             auto const path = f.folder / "cloud-sync-cache.json";
             // The file's presence is this case's sign of success, so one from an earlier write
             // must go first. Removing a file that does not exist is no error.
             std::filesystem::remove(path);
             CloudSyncCache cache{.organization_id = "org"};
             // The cache object and its list enclose each plan: 2 + 125 = 127 levels.
             cache.service_plans = {Json{{"id", "p1"}, {"items", nested(124 + past)}}};
             save_sync_cache(path, cache);
             // The save's outcome is judged by whether a file appeared. The error text is made
             // here to match the row's prefix, so for this row the real evidence of a refusal is
             // the absent file.
             if (!std::filesystem::exists(path)) return Error::invalid("recursion limit exceeded");
             return {};
         },
         [](BoundsFixture& f) {
             // Goes through the cache's own reader, whose nesting limit is the one under test;
             // `cache` is empty when nothing could be loaded.
             auto cache = load_sync_cache(f.folder / "cloud-sync-cache.json", "org", FullPull::No);
             return cache && cache->service_plans.size() == 1;
         },
         "recursion limit exceeded"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and store for each row, so nothing one writer saved can reach the next.
        BoundsFixture f;
        // The refused write comes first, so the accepted one after it also shows that a refusal
        // does not block later saves.
        auto past = c.write(f, true);
        EXPECT_FALSE(past) << "one step past the bound is refused";
        if (!past) {
            EXPECT_TRUE(past.error().message.starts_with(c.refusal_begins)) << past.error().message;
        }

        auto at = c.write(f, false);
        // The text after << is evaluated only when the check fails, so error() is not called on a
        // success.
        EXPECT_TRUE(at) << at.error().message;
        f.start();
        EXPECT_TRUE(c.reads_back(f)) << "the input at the bound reads back after a restart";
    }
}

// The next start adds back the built-in outputs a list lacks. A list that would then pass
// the bound could never be saved again, so its first save is refused instead; what is
// accepted loads and saves back after a restart.
TEST(WriterBounds, a_list_the_next_start_would_grow_past_the_bound_is_refused_at_its_first_save) {
    // Hides the outer Case inside this test: here a row is a whole list and the exact refusal, not
    // a pair of functions.
    struct Case {
        char const* name;
        std::vector<OutputConfig> configs;
        char const* refusal;  // null: accepted
    };
    // 5 built-in outputs and 60 recorders make 65. Dropping the one at index 1 leaves 64, which is
    // within the bound until the next start puts it back and makes 65 again.
    auto without_stage = builtins_and_recorders(MAX_OUTPUTS - 4);
    without_stage.erase(without_stage.begin() + 1);
    Case const cases[] = {
        {"64 outputs and none of the built-in ones", recorders(MAX_OUTPUTS),
         "A list of outputs may hold at most 64 outputs, counting the built-in outputs that Quorvane adds "
         "back at "
         "start; with them this one would hold 69. Remove 5 outputs, or keep the built-in ones in the list."},
        {"64 outputs without the stage window", without_stage,
         "A list of outputs may hold at most 64 outputs, counting the built-in outputs that Quorvane adds "
         "back at "
         "start; with them this one would hold 65. Remove 1 output, or keep the built-in ones in the list."},
        {"59 outputs and none of the built-in ones", recorders(MAX_OUTPUTS - 5), nullptr},
        {"64 outputs with the built-in ones", builtins_and_recorders(MAX_OUTPUTS - 5), nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BoundsFixture f;
        // Taken before the save, to compare with the registry in memory and then with what a
        // restart loads.
        auto const before = f.state.outputs->snapshot_configs();
        auto saved = f.call("outputs_update", Json{{"configs", json::to_value(c.configs)}});
        if (c.refusal) {
            // ASSERT leaves the test at once, because the next line needs an error to read.
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().message, c.refusal);
            EXPECT_EQ(json::to_value(f.state.outputs->snapshot_configs()), json::to_value(before));
            // The comparison above covers the running registry only; starting again shows that the
            // saved list did not change either.
            f.start();
            EXPECT_EQ(json::to_value(f.state.outputs->snapshot_configs()), json::to_value(before));
            continue;
        }
        ASSERT_TRUE(saved) << saved.error().message;
        f.start();
        auto const loaded = f.state.outputs->snapshot_configs();
        // Both accepted rows end at 64: 59 recorders gain the 5 built-in outputs, and the full
        // list gains none.
        EXPECT_EQ(loaded.size(), MAX_OUTPUTS);
        // Saves the loaded list unchanged, which would fail if the start had grown it past the
        // bound.
        auto again = f.call("outputs_update", Json{{"configs", json::to_value(loaded)}});
        EXPECT_TRUE(again) << "the list loaded at start saves back: " << again.error().message;
    }
}

// What one call from a page may put into one item, lower third or scene.
TEST(PageBounds, text_past_the_bound_in_one_item_is_refused_with_a_sentence) {
    // Builds a verse item in which only the text varies, shared by the three commands that take an
    // item.
    auto verse = [](std::string text) {
        return Json{{"type", "Verse"},
                    {"data",
                     {{"book", "John"},
                      {"chapter", 3},
                      {"verse", 16},
                      {"text", std::move(text)},
                      {"version", "KJV"}}}};
    };
    struct Case {
        char const* name;
        char const* command;
        // Puts the given text where this command expects it and returns the complete arguments.
        std::function<Json(std::string)> args;
    };
    Case const cases[] = {
        {"a verse staged", "stage_item",
         [&](std::string text) {
             return Json{{"item", verse(std::move(text))}};
         }},
        {"a verse put live", "go_live_item",
         [&](std::string text) {
             return Json{{"item", verse(std::move(text))}};
         }},
        {"a verse for a bus", "output_bus_stage_item",
         [&](std::string text) {
             return Json{{"busId", "aux-overflow"}, {"item", verse(std::move(text))}};
         }},
        {"a lower third", "show_lower_third",
         [](std::string text) {
             return Json{{"data", {{"kind", "FreeText"}, {"data", {{"text", std::move(text)}}}}},
                         {"template", Json::object()}};
         }},
        {"a scene's name", "save_scene",
         [](std::string text) {
             return Json{{"scene", json::to_value(Scene{.name = std::move(text)})}};
         }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        BoundsFixture f;
        // One byte over 64 KiB, 65,537 in all, in a single text field.
        auto past = f.call(c.command, c.args(std::string(MAX_ITEM_TEXT_BYTES + 1, 'x')));
        EXPECT_FALSE(past);
        if (!past) {
            EXPECT_NE(
                past.error().message.find(" KiB of text; at most 64 KiB fit in one. Shorten it or split it."),
                std::string::npos)
                << past.error().message;
        }
        // Stays 1,024 bytes under the bound to leave room for the item's other strings, such as
        // the book and version. The command may still fail for another reason; only a refusal
        // about the size of the text counts against it.
        auto within = f.call(c.command, c.args(std::string(MAX_ITEM_TEXT_BYTES - 1024, 'x')));
        EXPECT_TRUE(within || within.error().message.find("KiB of text") == std::string::npos)
            << within.error().message;
    }
}

}  // namespace
}  // namespace qv
