/*
 * Checks that a logged message ends up both as one timestamped line in app.log and as a system-log
 * event. The fixture points the log at a fresh folder, the tests append messages, and an event
 * recorder created beforehand catches what is sent. File contents are read after a flush, since
 * appending alone does not promise that the line is on disk. The cases also cover line breaks
 * inside messages, concurrent writers, a folder that cannot be made and a change of folder between
 * two messages.
 */
#include "events/app_log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "../support/temp_folder.hpp"
#include "base/panic_log.hpp"
#include "event_recorder.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
using testing::read_file;
using testing::TempFolder;

// A closing line feed adds no empty last entry: "a\nb\n" gives two lines, and empty text gives
// none.
std::vector<std::string> lines_of(std::string const& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The log folder is shared by the whole process, so it is set and cleared around each test. The
// flush comes before the clearing, while m_folder still exists, so that waiting lines are dealt
// with first.
class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override { set_log_folder(m_folder / "logs"); }
    void TearDown() override {
        flush_app_log();
        clear_log_folder();
    }
    // Flushes, then reads. The check is an EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    std::string app_log() {
        EXPECT_TRUE(flush_app_log());
        return read_file(m_folder / "logs" / "app.log");
    }

    TempFolder m_folder;
};

// Line feeds and carriage returns become a backslash and a letter, so the one real line feed is
// the closing one. A backslash already in the message is not doubled, so a written "\n" and a real
// line break look alike in the log.
TEST(AppLogLine, keeps_one_line_per_message) {
    struct Case {
        char const* name;
        std::string message;
        std::string line;
    };
    Case const cases[] = {
        {"plain", "Resource Dir: /opt/q", "[42] Resource Dir: /opt/q\n"},
        {"empty", "", "[42] \n"},
        {"a line feed cannot start a forged line", "ok\n[0] PANIC: forged", "[42] ok\\n[0] PANIC: forged\n"},
        {"carriage returns too", "a\r\nb\rc", "[42] a\\r\\nb\\rc\n"},
        {"other text is unchanged", "tab\there \\n «ü»", "[42] tab\there \\n «ü»\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(format_app_log_line(42, c.message), c.line);
    }
}

TEST_F(AppLogTest, a_line_goes_to_app_log_and_to_system_log) {
    // Has to exist before the append, or it would miss the event.
    EventRecorder recorder;
    append_app_log("Bible Store initialized.");
    auto lines = lines_of(app_log());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("\\[\\d+\\] Bible Store initialized\\.")));

    auto events = recorder.named("system-log");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload["level"], "info");
    EXPECT_EQ(events[0].payload["message"], "Bible Store initialized.");
    // Rebuilds the line from the event's timestamp, which shows that both outputs carry the same
    // time rather than two readings of the clock.
    EXPECT_EQ("[" + std::to_string(events[0].payload["timestamp"].get<std::uint64_t>()) +
                  "] Bible Store initialized.",
              lines[0]);
}

// Escaping belongs to the file: the event keeps the real line feed, while app.log still gains a
// single line.
TEST_F(AppLogTest, the_event_keeps_the_message_unchanged) {
    EventRecorder recorder;
    append_app_log("two\nlines");
    EXPECT_EQ(recorder.log_messages(), std::vector<std::string>{"two\nlines"});
    EXPECT_EQ(lines_of(app_log()).size(), 1u);
}

TEST_F(AppLogTest, eight_threads_never_tear_a_line) {
    constexpr int THREADS = 8;
    constexpr int LINES = 500;
    std::vector<std::thread> writers;
    for (int thread = 0; thread < THREADS; ++thread) {
        writers.emplace_back([thread] {
            for (int line = 0; line < LINES; ++line) {
                // Zero to 49 dots vary the length of the lines, so a mixed or cut line is likely
                // to break the pattern below.
                append_app_log("writer " + std::to_string(thread) + " line " + std::to_string(line) + " " +
                               std::string(static_cast<std::size_t>(line % 50), '.'));
            }
        });
    }
    for (auto& writer : writers) writer.join();
    std::regex form("\\[\\d+\\] writer (\\d) line (\\d+) \\.*");
    std::set<std::string> seen;
    for (auto const& line : lines_of(app_log())) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, form)) << line;
        EXPECT_TRUE(seen.insert(match[1].str() + "/" + match[2].str()).second) << line;
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(THREADS * LINES));
}

TEST_F(AppLogTest, an_unwritable_log_folder_still_sends_the_event) {
    // A regular file stands where a parent folder is needed, so the log folder cannot be created.
    // The flush must still report success and the event must still arrive.
    testing::write_file(m_folder / "blocker", "a file where the folder would be");
    set_log_folder(m_folder / "blocker" / "logs");
    EventRecorder recorder;
    append_app_log("still delivered");
    EXPECT_TRUE(flush_app_log());
    EXPECT_EQ(recorder.log_messages(), std::vector<std::string>{"still delivered"});
}

TEST_F(AppLogTest, lines_follow_the_folder_set_when_they_were_logged) {
    TempFolder other;
    append_app_log("to the first");
    set_log_folder(other / "logs");
    append_app_log("to the second");
    // One flush after both messages: the first must still go to the old folder, so the target is
    // settled when a message is logged, not when it is written.
    EXPECT_TRUE(flush_app_log());
    EXPECT_NE(read_file(m_folder / "logs" / "app.log").find("to the first"), std::string::npos);
    EXPECT_EQ(read_file(m_folder / "logs" / "app.log").find("to the second"), std::string::npos);
    EXPECT_NE(read_file(other / "logs" / "app.log").find("to the second"), std::string::npos);
}

}  // namespace
}  // namespace qv
