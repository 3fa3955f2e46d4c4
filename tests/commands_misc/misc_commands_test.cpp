// The utility commands as a window calls them: arguments in, JSON or a sentence out.
#include "commands/misc/misc_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "../support/temp_folder.hpp"
#include "app/app_state.hpp"
#include "app/shell_services.hpp"
#include "store/store_open.hpp"

namespace qv {
namespace {

using testing::TempFolder;
using testing::write_file;

// A shell that only counts restart requests.
class RestartCountingShell : public ShellServices {
public:
    // Raised by request_restart, the one override with an effect. The restart test keeps its own
    // pointer to this object, so it can read the count after the command has reached it through
    // the state.
    int restarts = 0;

    // The overrides that return a value answer with an empty or negative success: no window, a
    // default layout, no chosen file, a declined dialog. None returns an error, so a command
    // cannot fail because of this shell.
    bool has_window(std::string_view) override { return false; }
    Result<bool> is_window_visible(std::string_view) override { return false; }
    Result<void> show_window(std::string_view) override { return {}; }
    Result<void> hide_window(std::string_view) override { return {}; }
    Result<void> focus_window(std::string_view) override { return {}; }
    Result<MonitorLayout> monitor_layout(std::string_view) override { return MonitorLayout{}; }
    Result<void> place_window_on_monitor(std::string_view, std::string_view, Placement) override {
        return {};
    }
    Result<void> release_window_placement(std::string_view) override { return {}; }
    Result<std::vector<std::filesystem::path>> run_file_dialog(FileDialogRequest const&) override {
        return std::vector<std::filesystem::path>{};
    }
    Result<bool> run_confirm_dialog(std::string_view, std::string_view) override { return false; }
    Result<void> open_link(std::string_view) override { return {}; }
    // The job is dropped here and never runs.
    void add_cleanup_job(std::string, std::function<void()>) override {}
    void request_restart() override { ++restarts; }
};

// Looks commands up in misc_commands() alone, not in the full table. SetUp fills the folders and
// the store but assigns no shell; the first half of the restart test depends on that.
class MiscCommandsTest : public ::testing::Test {
protected:
    // Data and resources are handed to the state as its own folders, while exports is a sibling
    // the state is not told about, so a write there counts as outside.
    void SetUp() override {
        std::filesystem::create_directories(m_root / "data");
        std::filesystem::create_directories(m_root / "resources");
        std::filesystem::create_directories(m_root / "exports");
        m_state.data_dir = m_root / "data";
        m_state.resource_dir = m_root / "resources";
        auto store = open_memory_store(m_state.data_dir);
        // A fatal failure in SetUp keeps gtest from running the test body, so no test starts with
        // an empty store pointer.
        ASSERT_TRUE(store.ok()) << store.error().message;
        m_state.store = std::move(store).value();
    }

    // Parses the answer back into a value, so tests compare content and not spacing. An unknown
    // name, a refusal by the command and an answer that is not JSON all come back as the error of
    // the one Result.
    Result<Json> run(std::string_view name, Json args = Json::object()) {
        auto const table = misc_commands();
        auto const entry =
            std::find_if(table.begin(), table.end(), [&](auto const& e) { return e.name == name; });
        if (entry == table.end()) return Error::not_found("no command " + std::string(name));
        auto reply = TRY(run_command(*entry, m_state, CommandCall(std::string(name), std::move(args))));
        return json::parse(reply.text());
    }

    // Returns the answer unparsed for checks on its exact text, such as the order of keys. It
    // sends empty arguments, so it suits commands that need none, and the name has to be one the
    // table holds.
    std::string text_of(std::string_view name) {
        auto const table = misc_commands();
        auto const entry =
            std::find_if(table.begin(), table.end(), [&](auto const& e) { return e.name == name; });
        auto reply = run_command(*entry, m_state, CommandCall(std::string(name), Json::object()));
        return reply ? reply->text() : "error: " + reply.error().message;
    }

    TempFolder m_root;
    AppState m_state;
};

TEST_F(MiscCommandsTest, table_is_sorted_by_name) {
    auto const table = misc_commands();
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](auto const& a, auto const& b) { return a.name < b.name; }));
    // Pins the size of the table, so adding or removing a command means changing this number too.
    EXPECT_EQ(table.size(), 10u);
}

TEST_F(MiscCommandsTest, get_app_data_dir_answers_the_data_folder) {
    auto const folder = run("get_app_data_dir");
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    // The folder comes back as a plain JSON string, so the expected path is wrapped in Json before
    // comparing.
    EXPECT_EQ(*folder, Json((m_root / "data").string()));
}

TEST_F(MiscCommandsTest, exported_file_reads_back_and_own_folders_are_refused) {
    auto const path = (m_root / "exports" / "plan.json").string();
    auto const written = run("write_text_file", {{"path", path}, {"content", "{\"items\": []}"}});
    ASSERT_TRUE(written.ok()) << written.error().message;
    // A successful write has nothing to report and answers null.
    EXPECT_TRUE(written->is_null());

    auto const text = run("read_text_file", {{"path", path}});
    ASSERT_TRUE(text.ok()) << text.error().message;
    // The content comes back as one JSON string with its inner space kept, not as a parsed object.
    EXPECT_EQ(*text, Json("{\"items\": []}"));

    auto const into_data = (m_root / "data" / "plan.json").string();
    auto const refused = run("write_text_file", {{"path", into_data}, {"content", "{}"}});
    ASSERT_FALSE(refused.ok());
    // The sentence quotes both the refused path and the data folder. Both are built from m_root,
    // because the temporary folder has a different name on each run.
    EXPECT_EQ(refused.error().message,
              "The file \"" + into_data + "\" is inside Quorvane's own folder \"" +
                  (m_root / "data").string() +
                  "\", which holds its private data; choose a file in another folder.");
    // The refusal has to come before the file is opened: even an empty file left behind would fail
    // this.
    EXPECT_FALSE(std::filesystem::exists(into_data));
}

// Each call supplies one key and leaves out another, and the sentence must name the one left out.
TEST_F(MiscCommandsTest, missing_arguments_answer_the_dispatch_sentence) {
    auto const no_content = run("write_text_file", {{"path", "/tmp/x.json"}});
    ASSERT_FALSE(no_content.ok());
    EXPECT_EQ(
        no_content.error().message,
        "invalid args `content` for command `write_text_file`: command write_text_file missing required key "
        "content");

    auto const no_value = run("save_workspace", {{"key", "recents"}});
    ASSERT_FALSE(no_value.ok());
    EXPECT_EQ(no_value.error().message,
              "invalid args `value` for command `save_workspace`: command save_workspace missing required "
              "key value");
}

TEST_F(MiscCommandsTest, workspace_round_trip_and_null) {
    // The braces become an object because each element is a pair that starts with a string; {1, 2,
    // 3} has no such pairs and becomes an array.
    ASSERT_TRUE(run("save_workspace", {{"key", "recents"}, {"value", {1, 2, 3}}}).ok());
    EXPECT_EQ(*run("load_workspace", {{"key", "recents"}}), Json({1, 2, 3}));

    // A null value still counts as a given argument. Leaving the key out is refused, as the test
    // above shows.
    ASSERT_TRUE(run("save_workspace", {{"key", "recents"}, {"value", nullptr}}).ok());
    EXPECT_TRUE(run("load_workspace", {{"key", "recents"}})->is_null());
    // A key saved as null and a key never saved answer alike, so a window cannot tell them apart.
    EXPECT_TRUE(run("load_workspace", {{"key", "never_saved"}})->is_null());
}

TEST_F(MiscCommandsTest, list_fonts_reads_the_data_folder) {
    // The content is just the word "font", so the family has to come from the file name:
    // "Lora-Bold.ttf" gives "Lora".
    write_file(m_root / "data" / "fonts" / "Lora-Bold.ttf", "font");
    auto const fonts = run("list_fonts");
    ASSERT_TRUE(fonts.ok()) << fonts.error().message;
    Json const expected = {{{"family_name", "Lora"},
                            {"files",
                             {{{"file_name", "Lora-Bold.ttf"},
                               {"path", (m_root / "data" / "fonts" / "Lora-Bold.ttf").string()}}}}}};
    EXPECT_EQ(*fonts, expected);
}

TEST_F(MiscCommandsTest, hymn_library_comes_from_the_resource_folder_first) {
    write_file(
        m_root / "resources" / "bible_data" / "hymns.json",
        R"([{"id": "h1", "title": "Amazing Grace", "sections": [{"label": "Verse 1", "lines": ["Amazing grace"]}]}])");
    auto const hymns = run("get_hymn_library");
    ASSERT_TRUE(hymns.ok()) << hymns.error().message;
    // Fatal on purpose, since the next line reads the first element.
    ASSERT_EQ(hymns->size(), 1u);
    EXPECT_EQ((*hymns)[0]["title"], "Amazing Grace");
    // Written straight from the song records: keys in table order.
    EXPECT_EQ(text_of("get_hymn_library").rfind(R"([{"id":"h1","title":"Amazing Grace","author":null,)", 0),
              0u)
        << text_of("get_hymn_library");
}

TEST_F(MiscCommandsTest, restart_needs_a_shell) {
    auto const headless = run("restart_application");
    ASSERT_FALSE(headless.ok());
    EXPECT_EQ(headless.error().message,
              "Quorvane cannot restart itself here: this run has no window shell. Start it again by hand.");

    auto shell = std::make_shared<RestartCountingShell>();
    // The state holds the shell through its base type; the local pointer keeps the counter within
    // reach.
    m_state.shell = shell;
    auto const restarted = run("restart_application");
    ASSERT_TRUE(restarted.ok());
    EXPECT_EQ(shell->restarts, 1);
}

TEST_F(MiscCommandsTest, system_metrics_answers_the_four_figures) {
    auto const metrics = run("system_metrics");
    ASSERT_TRUE(metrics.ok()) << metrics.error().message;
    EXPECT_EQ(metrics->size(), 4u);
    // No stream runs in this test, so this figure is known beforehand. The others depend on the
    // machine, so only the number of keys is checked for them.
    EXPECT_EQ((*metrics)["active_rtmp_sessions"], 0);
}

}  // namespace
}  // namespace qv
