// Work carried onto and off the main thread, with a bare GLib loop standing in for GTK's:
// a file job that blocks leaves the loop answering, answers come back on the loop's thread,
// and a wait for the main thread has a limit.
#include "shell/main_thread.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <thread>

#include "../support/temp_folder.hpp"
#include "shell/file_jobs.hpp"

namespace qv::shell {
namespace {

using namespace std::chrono_literals;

// Runs the default context's loop until `done` says so, at most `limit`.
void run_loop_until(std::function<bool()> done, std::chrono::milliseconds limit) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
}

TEST(FileJobs, a_blocked_file_job_leaves_the_loop_answering) {
    Executors executors({.async_threads = 1, .blocking_threads = 1});
    std::promise<void> release;
    auto released = release.get_future().share();
    std::optional<Result<Json>> answer;
    std::thread::id answered_on;
    run_off_main(
        executors,
        [released]() -> Result<Json> {
            released.wait();  // a read stuck on a slow disk
            return Json("the text");
        },
        [&](Result<Json> result) {
            answer = std::move(result);
            answered_on = std::this_thread::get_id();
        });

    // Meanwhile the loop answers other windows' work, here ten posted jobs in turn.
    int answered_meanwhile = 0;
    for (int job = 0; job < 10; ++job) post_to_main([&] { ++answered_meanwhile; });
    run_loop_until([&] { return answered_meanwhile == 10; }, 30s);
    EXPECT_EQ(answered_meanwhile, 10);
    EXPECT_FALSE(answer.has_value());

    release.set_value();
    run_loop_until([&] { return answer.has_value(); }, 30s);
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok());
    EXPECT_EQ(answer->value(), Json("the text"));
    EXPECT_EQ(answered_on, std::this_thread::get_id());
}

TEST(FileJobs, reading_gives_utf8_text_and_refuses_what_is_not_a_small_regular_file) {
    testing::TempFolder folder;
    testing::write_file(folder / "deck.json", "{\"slides\": []}");
    testing::write_file(folder / "big.json", std::string(100, 'x'));
    // Lyric files as older Windows programs and editors wrote them.
    testing::write_file(folder / "cp1252.txt", "Se\xF1or, t\xFA eres \x93santo\x94 \x80");
    testing::write_file(folder / "bom.txt",
                        "\xEF\xBB\xBFGr\xC3\xA2"
                        "ce");
    testing::write_file(folder / "utf16.txt", std::string("\xFF\xFEG\0r\0\xE2\0", 8));
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.json");
    struct Case {
        std::string name;
        std::string expected;  // the text, or the error sentence
        bool ok;
    };
    auto const at = [&](char const* name) { return (folder / name).string(); };
    Case const cases[] = {
        {"deck.json", "{\"slides\": []}", true},
        {"cp1252.txt", "Se\xC3\xB1or, t\xC3\xBA eres \xE2\x80\x9Csanto\xE2\x80\x9D \xE2\x82\xAC", true},
        {"bom.txt",
         "Gr\xC3\xA2"
         "ce",
         true},
        {"utf16.txt", "Gr\xC3\xA2", true},
        {"big.json", "The file \"" + at("big.json") + "\" is too large to read.", false},
        {"pipe.json", "The file \"" + at("pipe.json") + "\" is not a regular file.", false},
        {"folder.json", "The file \"" + at("folder.json") + "\" is not a regular file.", false},
        {"missing.json", "The file \"" + at("missing.json") + "\" cannot be read: No such file or directory.",
         false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = read_text_file_bounded(folder / c.name, 64);
        ASSERT_EQ(text.ok(), c.ok);
        EXPECT_EQ(c.ok ? *text : text.error().message, c.expected);
    }
}

TEST(MainThread, a_wait_for_the_main_thread_gets_its_answer_or_gives_up) {
    std::optional<Result<int>> answered;
    std::optional<Result<int>> late;
    std::atomic<bool> gave_up = false;
    std::thread worker([&] {
        answered = wait_for_main<int>([](std::function<void(Result<int>)> done) { done(42); }, 20s,
                                      Error::busy("late"));
        // The second never answers, like a dialog the operator leaves open.
        late = wait_for_operator<int>([](std::function<void(Result<int>)>) {}, 50ms, [&] { gave_up = true; });
    });
    run_loop_until([&] { return late.has_value() && gave_up; }, 30s);
    worker.join();
    ASSERT_TRUE(answered.has_value() && answered->ok());
    EXPECT_EQ(answered->value(), 42);
    ASSERT_TRUE(late.has_value());
    ASSERT_FALSE(late->ok());
    EXPECT_EQ(late->error().message,
              "The dialog was not answered in time and was closed; open it again when you are ready.");
    EXPECT_TRUE(gave_up);
}

TEST(MainThread, the_main_thread_does_not_wait_for_itself) {
    std::optional<Result<int>> answer;
    post_to_main([&] {
        answer = wait_for_main<int>([](std::function<void(Result<int>)> done) { done(1); }, 1s,
                                    Error::busy("late"));
    });
    run_loop_until([&] { return answer.has_value(); }, 30s);
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().message,
              "The window thread cannot wait for itself; this call must come from a background task.");
}

}  // namespace
}  // namespace qv::shell
