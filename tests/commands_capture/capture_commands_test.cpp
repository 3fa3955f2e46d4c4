/*
 * Drives the program capture commands against a real X server started for the test. A call finds
 * its row in the full command table and runs it as the caller "main"; the fake shell turns a
 * window label into a native window, and the registry in the state holds the sessions between
 * calls. A session is followed from the id that start answers, through status, to stop. Frames are
 * counted in the background, so the status is polled until they show up.
 */
#include "commands/capture/capture_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "../capture/x11_fixture.hpp"
#include "../commands_windows/fake_shell.hpp"
#include "../support/command_answer.hpp"
#include "app/app_state.hpp"
#include "app/shell_services.hpp"
#include "commands/command_table.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::answer_as_value;
using testing::TestWindow;
using testing::XvfbDisplay;

// Counts this process's capture threads by the names Linux gives under /proc. The kernel keeps
// only 15 characters of a name, so the match is on prefixes of 12 and 13. A thread that ends
// during the walk leaves an empty name and is not counted.
std::size_t capture_threads() {
    std::size_t count = 0;
    std::error_code error;
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.starts_with("wgc-capture-") || name.starts_with("capture-copy-")) ++count;
    }
    return count;
}

class CaptureCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // display.
        ASSERT_TRUE(display.ready()) << "waited 30 s for a test Xvfb server to answer";
        state.shell = shell;
        state.captures = std::make_shared<CaptureRegistry>();
    }

    Result<Json> call(std::string const& name, Json args) {
        auto const* entry = find_command(command_table(), name);
        if (!entry) return Error::not_found("no command " + name);
        return answer_as_value(*entry, state, CommandCall(name, std::move(args), Caller{"main"}));
    }

    // Declared first and so destroyed last: the state, with its capture registry, lets go before
    // the X server does.
    XvfbDisplay display;
    // Shared with the state, so a test can add native windows after SetUp and the commands see
    // them.
    std::shared_ptr<testing::FakeShell> shell = std::make_shared<testing::FakeShell>();
    AppState state;
};

// A red audience window under another window: the session is active within 1 s with frames
// counted; after the stop its status is null and its threads are gone.
TEST_F(CaptureCommands, start_status_and_stop_a_covered_window) {
    // The sizes differ so that the status tells which window is captured: 640 by 360 is the
    // covered one, 800 by 600 the cover.
    TestWindow output(display.name(), 0, 0, 640, 360, 0xFF0000);
    TestWindow cover(display.name(), 0, 0, 800, 600, 0x00FF00);
    cover.raise();
    shell->native_windows["output"] = {NativeWindow::Kind::X11, output.xid()};

    auto id = call("program_capture_start", Json::object());
    ASSERT_TRUE(id) << id.error().message;
    ASSERT_TRUE(id->is_string());
    std::string const session = id->get<std::string>();

    Json status;
    // The loop leaves as soon as a frame is counted. If the time runs out, the checks below fail
    // on the last status read.
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        status = MUST(call("program_capture_status", Json{{"sessionId", session}}));
        if (status["state"] == "active" && status["framesCaptured"].get<std::uint64_t>() > 0) break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(status["state"], "active");
    EXPECT_GT(status["framesCaptured"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(status["windowLabel"], "output");
    EXPECT_EQ(status["width"], 640);
    EXPECT_EQ(status["height"], 360);
    EXPECT_TRUE(status["lastError"].is_null());
    std::vector<std::string> keys;
    for (auto const& [key, value] : status.items()) keys.push_back(key);
    // Pins the number of fields, so one added to or dropped from the status shows up here.
    EXPECT_EQ(keys.size(), 9u);

    auto stopped = call("program_capture_stop", Json{{"sessionId", session}});
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->is_null());
    EXPECT_TRUE(MUST(call("program_capture_status", Json{{"sessionId", session}})).is_null());
    // There is no waiting here, so stop must have ended its threads before it answers.
    EXPECT_EQ(capture_threads(), 0u);
}

// No native window is registered in this test, so both starts fail at the label; the second shows
// which label is used when none is given.
TEST_F(CaptureCommands, answer_their_sentences_and_nulls) {
    struct Case {
        char const* name;
        std::string command;
        Json args;
        std::string expected;  // the answer as text, or "error: " and the sentence
    };
    Case const cases[] = {
        {"no such window", "program_capture_start", Json{{"windowLabel", "projector"}},
         "error: No window labelled 'projector'"},
        {"the default window is output", "program_capture_start", Json::object(),
         "error: No window labelled 'output'"},
        {"an unknown session stops quietly", "program_capture_stop", Json{{"sessionId", "nope"}}, "null"},
        {"an unknown session has no status", "program_capture_status", Json{{"sessionId", "nope"}}, "null"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = call(c.command, c.args);
        EXPECT_EQ(answer ? answer->dump() : "error: " + answer.error().message, c.expected);
    }
}

}  // namespace
}  // namespace qv
