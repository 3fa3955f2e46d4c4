/*
 * Checks the wrapper around a running FFmpeg process: launching it, feeding its standard input,
 * waiting for or stopping it, and keeping the end of its error output. That output passes from the
 * process into an EngineErrorBuffer of limited size, from which the tail and the suffix for
 * failure messages are cut. The buffer tests fill it by hand; the process tests mostly run short
 * shell scripts, and the one that needs the real ffmpeg is skipped without it. Draining runs
 * beside the process, so an exit may be seen before the last error text has arrived.
 */
#include "media_engine/engine_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "media_engine/engine_error_output.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;

// The tail as a caller sees it, from bytes put straight into a buffer.
std::optional<std::string> tail_of(std::string const& bytes) {
    EngineErrorBuffer buffer;
    buffer.append(bytes);
    return engine_error_tail(buffer);
}

// The ending follows the last line too, so a caller that wants none has to cut it off.
std::string numbered_lines(int count, char const* ending) {
    std::string text;
    for (int line = 1; line <= count; ++line) text += "line " + std::to_string(line) + ending;
    return text;
}

TEST(EngineErrorTail, keeps_the_last_twelve_lines_of_the_last_16_kib) {
    struct Case {
        char const* name;
        std::string bytes;
        std::optional<std::string> expected;
    };
    std::string twelve_of_fifteen;
    for (int line = 4; line <= 15; ++line)
        twelve_of_fifteen += (line > 4 ? "\n" : "") + ("line " + std::to_string(line));
    // 20,000 bytes: one long line, cut at the front by the limit, then two short ones.
    std::string const long_line = std::string(19'980, 'x');
    Case const cases[] = {
        {"fifteen CRLF lines", numbered_lines(15, "\r\n"), twelve_of_fifteen},
        {"fifteen LF lines without a final ending",
         numbered_lines(15, "\n").substr(0, numbered_lines(15, "\n").size() - 1), twelve_of_fifteen},
        {"white space only", "  \n\r\n \t \n   ", std::nullopt},
        {"nothing written", "", std::nullopt},
        {"blank lines count as lines", numbered_lines(2, "\n") + std::string(11, '\n') + "last\n", "last"},
        {"a lone carriage return stays inside its line", "a\rb\n", "a\rb"},
        {"invalid UTF-8 is replaced", "bad \xff byte\n", "bad \xEF\xBF\xBD byte"},
        {"a line cut by the limit counts as a line", long_line + "\nend 1\nend 2\n",
         std::string(16'384 - 13, 'x') + "\nend 1\nend 2"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tail_of(c.bytes), c.expected);
    }
}

TEST(EngineErrorTail, a_buffer_keeps_exactly_the_last_16384_bytes) {
    EngineErrorBuffer buffer;
    std::string bytes;
    for (int index = 0; index < 20'000; ++index) bytes += static_cast<char>('a' + index % 26);
    // Neither part fills the buffer alone; together they exceed it by 3,616 bytes, so the second
    // append must push out the start of the first and keep its other 3,384 bytes.
    buffer.append(bytes.substr(0, 7'000));
    buffer.append(bytes.substr(7'000));
    EXPECT_EQ(buffer.copy(), bytes.substr(20'000 - 16'384));
}

TEST(EngineErrorTail, the_suffix_is_empty_without_a_tail) {
    EngineErrorBuffer buffer;
    EXPECT_EQ(engine_error_suffix(buffer), "");
    // White space alone counts as no tail, so a message can append the suffix without checking
    // first.
    buffer.append(" \n\n");
    EXPECT_EQ(engine_error_suffix(buffer), "");
    buffer.append("Unknown encoder 'x'\n");
    EXPECT_EQ(engine_error_suffix(buffer), " — ffmpeg said: Unknown encoder 'x'");
}

// The engine's exit as the failure messages read it.
TEST(EngineProcess, reads_exit_codes_and_signals) {
    struct Case {
        char const* name;
        std::string script;
        std::string expected;
    };
    // Shells report a death by signal as 128 plus its number, so 130 could be mistaken for signal
    // 2. `$$` is the shell's own process id, which makes the launched process itself the one that
    // dies.
    Case const cases[] = {
        {"success", "exit 0", "exit code: 0"},
        {"an error code", "exit 3", "exit code: 3"},
        {"a code above 128 is still a code", "exit 130", "exit code: 130"},
        {"killed", "kill -9 $$", "signal 9"},
        {"terminated", "kill -15 $$", "signal 15"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto engine = EngineProcess::launch({"/bin/sh", {"-c", c.script}});
        ASSERT_TRUE(engine) << engine.error().message;
        auto exit = engine->wait(5s);
        ASSERT_TRUE(exit);
        EXPECT_EQ(describe_engine_exit(*exit), c.expected);
    }
}

TEST(EngineProcess, drains_the_error_output_into_the_tail) {
    auto engine = EngineProcess::launch({"/bin/sh",
                                         {"-c",
                                          "i=0; while [ $i -lt 3000 ]; do echo \"warning $i\" >&2; "
                                          "i=$((i+1)); done; echo 'Conversion failed!' >&2; exit 1"}});
    ASSERT_TRUE(engine) << engine.error().message;
    // The engine writes far more than a pipe holds: it ends only because the drain reads.
    auto exit = engine->wait(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 1);
    // The exit can be seen before the drain has stored the final line, hence the polling.
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    while (engine->error_tail().value_or("").find("Conversion failed!") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    auto const tail = engine->error_tail();
    ASSERT_TRUE(tail);
    // Twelve lines in all: the eleven warnings 2989 to 2999 and the closing message.
    EXPECT_TRUE(tail->starts_with("warning 2989\n")) << *tail;
    EXPECT_TRUE(tail->ends_with("warning 2999\nConversion failed!")) << *tail;
    EXPECT_LE(engine->errors()->copy().size(), ENGINE_ERROR_BUFFER_BYTES);
}

TEST(EngineProcess, an_engine_that_writes_nothing_has_no_tail) {
    auto engine = EngineProcess::launch({"/bin/sh", {"-c", "exit 1"}});
    ASSERT_TRUE(engine);
    ASSERT_TRUE(engine->wait(5s));
    // Gives the drain time to deliver stray output; without the pause, a missing tail could just
    // mean that nothing had been read yet.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine->error_tail(), std::nullopt);
}

TEST(EngineProcess, a_missing_program_fails_to_launch) {
    auto engine = EngineProcess::launch({"/no/such/ffmpeg", {}});
    ASSERT_FALSE(engine);
    EXPECT_NE(engine.error().message.find("/no/such/ffmpeg"), std::string::npos) << engine.error().message;
}

std::vector<std::string> raw_video_to_nothing() {
    return {"-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "nv12", "-s",
            "16x16",        "-r",        "30",    "-i", "-",        "-f",       "null", "-"};
}

TEST(EngineProcess, two_engines_run_and_closing_the_first_ones_input_ends_it) {
    if (!std::filesystem::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no /usr/bin/ffmpeg";
    auto first = EngineProcess::launch({"/usr/bin/ffmpeg", raw_video_to_nothing()});
    // Started while the first engine's input is open. If this process inherited the write end of
    // that pipe, closing it here would not give the first engine an end of file, and its wait
    // would time out.
    auto second = EngineProcess::launch({"/usr/bin/ffmpeg", raw_video_to_nothing()});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->input_pipe_bytes(), static_cast<std::size_t>(ENGINE_STDIN_PIPE_BYTES));
    // One nv12 frame: 256 bytes of brightness and 128 of colour, 384 in all.
    std::string const frame(16 * 16 * 3 / 2, '\x80');
    for (int index = 0; index < 10; ++index) {
        ASSERT_TRUE(first->write(frame));
        ASSERT_TRUE(second->write(frame));
    }
    first->close_input();
    auto exit = first->wait(20s);
    ASSERT_TRUE(exit) << exit.error().message;
    EXPECT_EQ(describe_engine_exit(*exit), "exit code: 0");
    EXPECT_TRUE(second->running());
    second->close_input();
    EXPECT_TRUE(second->wait(5s));
}

TEST(EngineProcess, a_write_to_an_engine_that_has_exited_fails_and_the_program_goes_on) {
    auto engine = EngineProcess::launch({"/bin/sh", {"-c", "exit 0"}});
    ASSERT_TRUE(engine);
    // Once the engine has ended, its input pipe has no reader, so the write meets a broken pipe
    // for certain and not by chance of timing.
    ASSERT_TRUE(engine->wait(5s));
    std::string const frame(1 << 20, 'x');
    auto written = engine->write(frame);
    EXPECT_FALSE(written);
    // Still here: SIGPIPE did not end the test program.
    EXPECT_TRUE(engine->wait(1s));
}

TEST(EngineProcess, an_engine_outlives_the_thread_that_started_it) {
    // Lives outside the thread so that the engine can be moved out before the thread ends. The
    // assertion inside the lambda leaves only the lambda, so the result is checked again after the
    // join.
    std::optional<EngineProcess> engine;
    std::thread([&] {
        auto launched = EngineProcess::launch({"/bin/sleep", {"30"}});
        ASSERT_TRUE(launched);
        engine.emplace(std::move(*launched));
    }).join();
    ASSERT_TRUE(engine);
    // The death signal would have ended it by now, had it followed the short thread.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(engine->running());
    // Signal 15 shows that the polite request was enough and no kill was needed.
    auto const exit = engine->stop(1s);
    EXPECT_EQ(describe_engine_exit(exit), "signal 15");
}

}  // namespace
}  // namespace qv
