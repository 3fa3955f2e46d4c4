// A listening session whose program-audio stream ends: the feed diagnosis in words,
// and whole sessions on the engine's test tone whose feed engine the test kills: two
// recoveries that bring the audio back, then the third end that stops the session;
// and a session on a PulseAudio input of the test's own that is taken away, whose
// three feed restarts fail.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "../support/pulse_test_server.hpp"
#include "ai_session_fixture.hpp"
#include "assistant/session/feed_diagnosis.hpp"
#include "engine_jobs/audio_devices.hpp"
#include "engine_jobs/program_audio_feed.hpp"
#include "events/event_names.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace qv::testing;

// Ends the audio beneath a session and checks what it does next. The first test turns feed states
// into sentences without running anything. The others start a session, wait for audio at the
// gateway, kill the feed engine by its process id and follow the recovery through the status
// messages. A fresh engine must bring the audio back over the same gateway connection, and when
// the allowed recoveries are used up or the input is gone, the session ends with an error that
// says why.
TEST(FeedDiagnosis, says_how_the_feed_stands) {
    struct Case {
        ProgramAudioDiagnostics feed;
        std::string expected;
    };
    // The sentence has up to three parts. A registered feed reads as "still running" unless an
    // exit or a status error is given; "alive" alone picks "active" or "ended"; ffmpeg's text is
    // trimmed and left out when blank, so "  \n" adds nothing. The invalid byte \xff becomes
    // U+FFFD, which is EF BF BD in UTF-8.
    for (auto const& c : std::vector<Case>{
             {{}, "shared audio feed is not running"},
             {{.registered = true, .engine_running = true, .alive = true},
              "shared audio feed is still running; PCM branch active"},
             {{.registered = true, .alive = false, .error_tail = "  \n"},
              "shared audio feed is still running; PCM branch ended"},
             {{.registered = true,
             .alive = false,
             .error_tail = "\nInput/output error\n",
             .engine_exit = "signal 9"},
              "shared audio feed exited with signal 9; PCM branch ended; ffmpeg: Input/output error"},
             {{.registered = true,
             .alive = true,
             .error_tail = "bad \xff byte",
             .engine_status_error = "no child"},
              "shared audio feed status failed: no child; PCM branch active; ffmpeg: bad \xEF\xBF\xBD byte"},
         })
        EXPECT_EQ(describe_feed_for_assistant(c.feed), c.expected);
}

// Adds the process id of the running engine and counting of status messages to the session
// fixture.
class AudioRecovery : public AiSession {
protected:
    // The running engine's pid once it differs from `old` (0: any).
    pid_t engine_pid(pid_t old = 0) {
        auto const deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto const feed = program_audio_diagnostics();
            // Passing the killed engine's id as `old` keeps its stale entry from being taken for
            // the replacement.
            if (feed.engine_running && feed.engine_pid > 0 && feed.engine_pid != old) return feed.engine_pid;
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "waited 30 s for a running feed engine other than " << old;
        // 0 means that none appeared in time. Callers must check for it before they signal the id.
        return 0;
    }

    std::size_t count_message(std::string const& message) {
        auto const all = events.named(events::AI_SCRIPTURE_STATUS);
        // Matches whole messages, so "(1/2)" and "(2/2)" are counted apart.
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](Json const& s) { return s["message"] == message; }));
    }

    // Every status message so far, for a failure's explanation.
    std::string statuses() {
        std::string text;
        for (auto const& status : events.named(events::AI_SCRIPTURE_STATUS))
            text += "\n  " + status["state"].get<std::string>() + ": " + status["message"].get<std::string>();
        return text;
    }

    // The predicate ignores the event it is given and counts the whole log, so messages that
    // repeat, such as the listening one, can be awaited by number.
    bool wait_for_count(std::string const& message, std::size_t count) {
        return events
            .wait_for(
                events::AI_SCRIPTURE_STATUS, [&](Json const&) { return count_message(message) >= count; },
                "the status \"" + message + "\" " + std::to_string(count) + " time(s)", 20s)
            .has_value();
    }
};

TEST_F(AudioRecovery, two_killed_engines_are_recovered_and_the_third_end_stops_the_session) {
    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}}));
    ASSERT_TRUE(start_listening());
    // Audio at the gateway: the feed has taken this session's connection, so the end
    // of the stream is an end and not a refused connection.
    ASSERT_TRUE(gateway.wait_for("binary"));
    pid_t pid = engine_pid();
    // Needed before the kill: kill with pid 0 would signal the test's own process group.
    ASSERT_GT(pid, 0);

    for (int recovery = 1; recovery <= 2; ++recovery) {
        SCOPED_TRACE("recovery " + std::to_string(recovery));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(
            wait_for_count("Recovering transcription audio (" + std::to_string(recovery) + "/2)…", 1));
        // The start already gave one listening status, so recovery 1 waits for the second and
        // recovery 2 for the third.
        ASSERT_TRUE(wait_for_count("Listening for Scripture…", static_cast<std::size_t>(recovery) + 1));
        // Waits for an engine with another id, which becomes the target of the next round.
        pid = engine_pid(pid);
        ASSERT_GT(pid, 0);
        // The audio flows again to the same connection.
        auto const before = audio_total();
        EXPECT_TRUE(gateway.wait_for(
            "binary", [&](Json const& e) { return e["total"].get<std::uint64_t>() >= before + 16000; }));
    }
    auto const logs = events.named(events::SYSTEM_LOG);
    // Checks the fixed parts of the line and leaves open how the engine ended, which may read
    // differently from run to run.
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](Json const& e) {
        auto const line = e["message"].get<std::string>();
        return line.starts_with("[ai-scripture] PCM audio feed EOF: shared audio feed ") &&
               line.find("; PCM branch ") != std::string::npos;
    }));
    // One upgrade in all: both recoveries replaced the audio feed and kept the gateway connection.
    EXPECT_EQ(gateway.events_named("upgrade").size(), 1u);

    // Both recoveries are spent, so this end must close the session instead of starting another.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    std::string const sentence =
        "Transcription audio stopped after 2 automatic recovery attempts. Check the selected input and try "
        "again.";
    ASSERT_TRUE(wait_for_count(sentence, 1));
    auto const last = events.named(events::AI_SCRIPTURE_STATUS).back();
    EXPECT_EQ(last["state"], "error");
    EXPECT_EQ(last["message"], sentence);
    // Still one: the third end did not announce a further recovery.
    EXPECT_EQ(count_message("Recovering transcription audio (2/2)…"), 1u);
}

TEST_F(AudioRecovery, with_the_input_gone_the_three_restarts_fail_and_the_reason_lists_them) {
    PulseTestServer pulse;
    ASSERT_TRUE(pulse.start());
    // Plays a sine tone into the test server's pipe as 16 kHz mono 16-bit samples. -re paces it in
    // real time, as a microphone would deliver it, and -y lets ffmpeg write to the pipe that
    // already exists.
    auto feeder =
        ChildProcess::spawn({.program = "ffmpeg",
                             .arguments = {"-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f",
                                           "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-ac", "1",
                                           "-f", "s16le", "-y", pulse.fifo.string()},
                             .stdin_mode = Stdio::Null,
                             .stdout_mode = Stdio::Null,
                             .stderr_mode = Stdio::Null});
    ASSERT_TRUE(feeder) << feeder.error().message;
    std::string pipe_input;
    // Finds the input by the device its arguments end with, "testmic", because ai_start wants the
    // name from the list.
    for (auto const& input : list_audio_inputs())
        if (auto arguments = audio_input_arguments(input); arguments && arguments->back() == "testmic")
            pipe_input = input;
    ASSERT_FALSE(pipe_input.empty());

    ASSERT_TRUE(start_gateway({{"provider", "deepgram"}}));
    Json start = START;
    start["audioDevice"] = pipe_input;
    auto started = call("ai_start", start);
    ASSERT_TRUE(started) << started.error().message;
    ASSERT_TRUE(wait_for_listening());
    // The input must have delivered audio before it is taken away; otherwise this would test a
    // failed start.
    ASSERT_TRUE(gateway.wait_for("binary"));
    pid_t const pid = engine_pid();
    ASSERT_GT(pid, 0);

    // The source goes before the engine is killed. In the other order a quick restart could still
    // open it and recover.
    ASSERT_TRUE(pulse.remove_pipe_source());
    ::kill(pid, SIGKILL);
    // Allows 60 seconds, since all three restarts have to fail before the error status comes.
    auto ended = events.wait_for(
        events::AI_SCRIPTURE_STATUS, [](Json const& s) { return s["state"] == "error"; }, "the error status",
        60s);
    ASSERT_TRUE(ended);
    auto const reason = (*ended)["message"].get<std::string>();
    EXPECT_TRUE(reason.starts_with("Could not recover transcription audio: ")) << reason;
    std::size_t failures = 0;
    // Counts the phrase by searching again one character past each hit; three hits mean that each
    // failed restart is listed in the reason.
    for (auto at = reason.find("could not be opened"); at != std::string::npos;
         at = reason.find("could not be opened", at + 1))
        ++failures;
    EXPECT_EQ(failures, 3u) << reason;
    // The three restarts all belong to the first recovery, so it is announced only once.
    EXPECT_EQ(count_message("Recovering transcription audio (1/2)…"), 1u);
    feeder->stop(200ms);
    // The feed is reached through free functions and not through the fixture, so the test ends it
    // explicitly.
    stop_program_audio_feed();
}

}  // namespace
}  // namespace qv
