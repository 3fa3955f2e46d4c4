// A listening session that loses its transcription connection: the back-off and its
// jitter, the counted statuses of a series, the series restart after 30 seconds of
// connection (on a clock the test moves), the give-up after twelve refused upgrades, a
// stop in the middle of a long wait, and a provider "Error" that now reconnects. The
// fake gateway's fault list makes the losses; the waits are shortened except in the
// test of the first back-off, which waits for real.
#include "assistant/session/reconnection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ai_session_fixture.hpp"
#include "assistant/session/session_timing.hpp"
#include "events/event_names.hpp"

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace qv::testing;
using std::chrono::milliseconds;

// Checks the back-off arithmetic on its own, then drives whole listening sessions against a fake
// gateway that drops, refuses or sends errors. Session tests install a timing object before
// listening starts; it records the waits asked for, shortens them and can push the clock forward.
// What the session did is read from its status and log events, from the gateway's own record of
// connections, and in one test from the saved session. Attempt n waits 2^(n-1) seconds, at most
// 60, and the jitter is added after the cap, so attempt 8 with 200 ms gives 60200 ms.
TEST(ReconnectBackoff, doubles_from_one_second_to_the_sixty_second_cap_plus_the_jitter) {
    struct Case {
        unsigned attempt;
        milliseconds jitter;
        milliseconds expected;
    };
    for (auto const& c : std::vector<Case>{{1, 0ms, 1000ms},
                                           {1, 400ms, 1400ms},
                                           {2, 0ms, 2000ms},
                                           {3, 100ms, 4100ms},
                                           {4, 0ms, 8000ms},
                                           {5, 0ms, 16000ms},
                                           {6, 300ms, 32300ms},
                                           {7, 0ms, 60000ms},  // 64 s is capped
                                           {8, 200ms, 60200ms},
                                           {12, 400ms, 60400ms}})
        EXPECT_EQ(assistant::reconnect_backoff(c.attempt, c.jitter), c.expected) << "attempt " << c.attempt;
}

TEST(ReconnectBackoff, jitter_is_the_hundred_nanosecond_count_within_the_second_modulo_five) {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Builds a system time from whole seconds and 100 ns ticks. The cast to the clock's own
    // duration keeps single ticks only where that clock counts in 100 ns or finer.
    auto at = [](std::int64_t seconds, std::int64_t ticks) {
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(seconds) +
                                                                            Ticks(ticks)));
    };
    struct Case {
        std::int64_t seconds, ticks;
        milliseconds expected;
    };
    // The remainder modulo five is multiplied by 100 ms: 9'999'999 leaves 4 and gives 400 ms,
    // 5'000'001 leaves 1 and gives 100 ms. Whole seconds do not contribute.
    for (auto const& c : std::vector<Case>{{1'700'000'000, 0, 0ms},
                                           {1'700'000'000, 3, 300ms},
                                           {1'700'000'000, 9'999'999, 400ms},
                                           {1'700'000'001, 5'000'001, 100ms},
                                           {-5, 3, 0ms}})  // before 1970: none
        EXPECT_EQ(assistant::reconnect_jitter(at(c.seconds, c.ticks)), c.expected)
            << c.seconds << "+" << c.ticks;
}

TEST(ReconnectBackoff, a_series_restarts_after_thirty_whole_seconds) {
    // Any starting point would do, as only the difference counts; the limit itself, exactly 30 s,
    // already restarts the series.
    auto const start = std::chrono::steady_clock::time_point(1000s);
    EXPECT_FALSE(assistant::series_restarts(start, start + 29999ms));
    EXPECT_TRUE(assistant::series_restarts(start, start + 30s));
}

// Waits of a millisecond in place of the back-off (the asked ones are kept), optionally
// the real 60-second waits, and a clock that moves `step` further at every reading.
class FastTiming : public assistant::SessionTiming {
public:
    explicit FastTiming(std::chrono::seconds step = 0s, bool real_long_waits = false)
        : m_step(step), m_real_long_waits(real_long_waits) {}

    // The offset grows at each call and is added to the real clock, so any two readings lie at
    // least one step apart. With a step of 10 s, a connection that really lasted a fraction of a
    // second appears to have lasted 10 s or more.
    std::chrono::steady_clock::time_point now() override {
        std::lock_guard lock(m_mutex);
        m_offset += m_step;
        return std::chrono::steady_clock::now() + m_offset;
    }
    // The requested delay is recorded before it is shortened, so a test can check the back-off
    // without living through it.
    std::chrono::steady_clock::duration wait_for(milliseconds delay) override {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(delay);
        // With long waits enabled, attempts 1 to 6 still pass in a millisecond each; attempt 7 is
        // the first to ask for 60 s and really waits.
        if (m_real_long_waits && delay >= 60s) return delay;
        return 1ms;
    }
    std::vector<milliseconds> waits() const {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

private:
    // Guards the offset and the list, as the test reads the waits while the session may be using
    // the same object.
    mutable std::mutex m_mutex;
    std::chrono::steady_clock::duration m_step;
    std::chrono::steady_clock::duration m_offset{};
    bool m_real_long_waits;
    std::vector<milliseconds> m_waits;
};

class Reconnection : public AiSession {
protected:
    std::vector<std::string> status_messages(std::string_view state) {
        std::vector<std::string> found;
        for (auto const& status : events.named(events::AI_SCRIPTURE_STATUS))
            if (status["state"] == state) found.push_back(status["message"].get<std::string>());
        return found;
    }

    // Counts the matching statuses in the whole log rather than looking at the payload it is
    // given, so a message that has to appear twice can be awaited. Occurrences from before the
    // call count as well.
    bool wait_for_message(std::string const& message, std::size_t occurrences = 1, milliseconds limit = 20s) {
        return events
            .wait_for(
                events::AI_SCRIPTURE_STATUS,
                [&](Json const&) {
                    auto all = events.named(events::AI_SCRIPTURE_STATUS);
                    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](Json const& s) {
                               return s["message"] == message;
                           })) >= occurrences;
                },
                "the status \"" + message + "\" " + std::to_string(occurrences) + " time(s)", limit)
            .has_value();
    }

    // Needs the complete line; logged_starting serves lines whose ending is not fixed, such as a
    // connection error's text.
    bool logged(std::string const& line) {
        auto const logs = events.named(events::SYSTEM_LOG);
        return std::any_of(logs.begin(), logs.end(), [&](Json const& e) { return e["message"] == line; });
    }

    bool logged_starting(std::string const& prefix) {
        auto const logs = events.named(events::SYSTEM_LOG);
        return std::any_of(logs.begin(), logs.end(), [&](Json const& e) {
            return e["message"].get<std::string>().starts_with(prefix);
        });
    }

    // The first connection also reports the state "connecting", with its own message. Removing
    // that one leaves the reconnection attempts in order.
    std::vector<std::string> reconnecting() {
        auto connecting = status_messages("connecting");
        std::erase(connecting, std::string(assistant::CONNECTING_MESSAGE));
        return connecting;
    }
};

TEST_F(Reconnection, a_dropped_socket_reconnects_after_the_first_backoff_and_streams_again) {
    // The fault applies once, so the first connection is lost and the second one stays up. No
    // timing object is installed here, so the back-off is the real one.
    ASSERT_TRUE(start_gateway(
        {{"provider", "deepgram"}, {"faults", {{{"mode", "drop"}, {"afterMs", 300}, {"times", 1}}}}}));
    ASSERT_TRUE(start_listening());
    ASSERT_TRUE(wait_for_message("Transcription reconnected."));
    EXPECT_EQ(reconnecting(),
              std::vector<std::string>{"Transcription connection lost; reconnecting (1/12)…"});
    auto const statuses = events.named(events::AI_SCRIPTURE_STATUS);
    EXPECT_EQ(statuses.back()["state"], "listening");
    EXPECT_EQ(statuses.back()["audioDevice"], "Test tone");
    EXPECT_EQ(statuses.back()["version"], "KJV");

    // The second connection opened no sooner than the first back-off after the drop.
    auto const drop = gateway.wait_for("drop");
    // The gateway numbers connections from 0, so connection 1 is the reconnection.
    auto const reopened = gateway.wait_for("open", [](Json const& e) { return e["connection"] == 1; });
    ASSERT_TRUE(drop && reopened);
    EXPECT_GE((*reopened)["at"].get<double>() - (*drop)["at"].get<double>(), 1000.0);
    // Audio reaches the new connection.
    EXPECT_TRUE(gateway.wait_for(
        "binary", [&](Json const& e) { return e["at"].get<double>() > (*reopened)["at"].get<double>(); }));
    EXPECT_TRUE(logged_starting("[ai-scripture] Deepgram transcription connection lost: "));

    ASSERT_TRUE(call("ai_stop", Json::object()));
    EXPECT_EQ(events.named(events::AI_SCRIPTURE_STATUS).back()["state"], "stopped");
}

TEST_F(Reconnection, a_loss_soon_after_a_reconnection_continues_the_series_and_a_later_one_restarts_it) {
    struct Case {
        std::chrono::seconds connected_for;
        std::string second_loss;
    };
    // Ten seconds of connection is under the limit of 30, so the second loss continues the series
    // as attempt 2; thirty seconds reaches it, and the count starts again at 1.
    for (auto const& c : std::vector<Case>{{10s, "Transcription connection lost; reconnecting (2/12)…"},
                                           {30s, "Transcription connection lost; reconnecting (1/12)…"}}) {
        SCOPED_TRACE(std::to_string(c.connected_for.count()) + " s of connection");
        // Both cases share one fixture, so the log is emptied to let the second case count its own
        // two reconnections.
        events.clear();
        FakeGateway fake;
        // Two drops: the original connection and the first reconnection are both lost, and the
        // third connection holds until the stop.
        ASSERT_TRUE(fake.start({{"token", TOKEN},
                                {"provider", "deepgram"},
                                {"faults", {{{"mode", "drop"}, {"afterMs", 300}, {"times", 2}}}}}));
        GatewayOverride here(fake.base_url());
        state.ai_timing = std::make_shared<FastTiming>(c.connected_for);
        ASSERT_TRUE(start_listening());
        ASSERT_TRUE(wait_for_message("Transcription reconnected.", 2));
        EXPECT_EQ(reconnecting(), (std::vector<std::string>{
                                      "Transcription connection lost; reconnecting (1/12)…", c.second_loss}));
        ASSERT_TRUE(call("ai_stop", Json::object()));
    }
}

TEST_F(Reconnection, twelve_refused_upgrades_end_the_session_without_a_thirteenth_attempt) {
    // The first connection is dropped once, and the refusal has no count of times, so each later
    // upgrade is turned away until the session gives up.
    ASSERT_TRUE(start_gateway(
        {{"provider", "deepgram"},
         {"faults", {{{"mode", "drop"}, {"afterMs", 200}, {"times", 1}}, {{"mode", "refuse"}}}}}));
    // The test keeps its own pointer to read the recorded waits after the session has ended.
    auto timing = std::make_shared<FastTiming>();
    state.ai_timing = timing;
    ASSERT_TRUE(start_listening());
    std::string const sentence =
        "Transcription disconnected and could not reconnect after 12 attempts. Check your internet "
        "connection and "
        "try again.";
    ASSERT_TRUE(wait_for_message(sentence, 1, 60s));
    auto const last = events.named(events::AI_SCRIPTURE_STATUS).back();
    EXPECT_EQ(last["state"], "error");
    EXPECT_EQ(last["message"], sentence);

    std::vector<std::string> expected;
    for (int n = 1; n <= 12; ++n)
        expected.push_back("Transcription connection lost; reconnecting (" + std::to_string(n) + "/12)…");
    // Comparing the whole list also proves that no attempt was repeated, missed or numbered 13.
    EXPECT_EQ(reconnecting(), expected);
    EXPECT_EQ(gateway.events_named("upgrade").size(), 13u);  // the first connection and 12 attempts
    EXPECT_TRUE(logged_starting("[ai-scripture] Deepgram reconnect attempt 12 failed: "));

    auto const waits = timing->waits();
    ASSERT_EQ(waits.size(), 12u);
    // The delays without jitter: doubling up to 32 s, then 60 s for attempts 7 to 12.
    std::vector<milliseconds> const base = {1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s, 60s, 60s, 60s};
    for (std::size_t n = 0; n < waits.size(); ++n) {
        // The jitter depends on the wall clock, so the exact wait cannot be predicted. It lies
        // between 0 and 400 ms in steps of 100, which these three checks cover: attempt 3 may wait
        // 4000, 4100, 4200, 4300 or 4400 ms.
        EXPECT_GE(waits[n], base[n]) << "attempt " << n + 1;
        EXPECT_LE(waits[n], base[n] + 400ms) << "attempt " << n + 1;
        EXPECT_EQ(waits[n].count() % 100, 0) << "attempt " << n + 1;
    }
    // The reason is kept in the stored session as well, word for word as the user saw it.
    auto const rows = load_documents(state.store->db(), DocumentTable::AiScriptureSessions);
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(json::parse(rows->front().data).value()["stopReason"], sentence);
}

TEST_F(Reconnection, a_stop_during_a_sixty_second_backoff_ends_stopped_at_once) {
    ASSERT_TRUE(start_gateway(
        {{"provider", "deepgram"},
         {"faults", {{{"mode", "drop"}, {"afterMs", 200}, {"times", 1}}, {{"mode", "refuse"}}}}}));
    state.ai_timing = std::make_shared<FastTiming>(0s, /*real_long_waits=*/true);
    ASSERT_TRUE(start_listening());
    // This status announces the attempt whose wait is the first real one, so the stop that follows
    // falls into a 60 second back-off.
    ASSERT_TRUE(wait_for_message("Transcription connection lost; reconnecting (7/12)…"));
    // ai_stop answers only once the session has left the registry (or says it is still
    // finishing): a stop that waited out the back-off would fail here.
    auto stopped = call("ai_stop", Json::object());
    ASSERT_TRUE(stopped) << stopped.error().message;
    auto const last = events.named(events::AI_SCRIPTURE_STATUS).back();
    EXPECT_EQ(last["state"], "stopped");
    EXPECT_EQ(last["message"], "AI Scripture stopped.");
    // The first connection and the six refused attempts; the seventh was cut off while waiting and
    // never reached the gateway.
    EXPECT_EQ(gateway.events_named("upgrade").size(), 7u);
}

TEST_F(Reconnection, a_provider_error_reconnects_with_its_message_as_the_reason) {
    // The error is sent on connection 0 only, after 3200 bytes of audio, so the session that
    // reconnects is not interrupted again.
    ASSERT_TRUE(start_gateway({{"provider", "assemblyai"},
                               {"script",
                                {{{"afterBytes", 3200},
                                  {"text", R"({"type":"Error","error":"Audio duration is too short"})"},
                                  {"connection", 0}}}}}));
    state.ai_timing = std::make_shared<FastTiming>();
    ASSERT_TRUE(start_listening());
    ASSERT_TRUE(wait_for_message("Transcription reconnected."));
    // The provider's text appears twice in the log: once as the error itself and once as the
    // reason for the lost connection.
    EXPECT_TRUE(logged("[ai-scripture] transcription error: Audio duration is too short"));
    EXPECT_TRUE(
        logged("[ai-scripture] AssemblyAI transcription connection lost: Audio duration is too short"));
    EXPECT_EQ(reconnecting(),
              std::vector<std::string>{"Transcription connection lost; reconnecting (1/12)…"});
    // A provider error that leads to a reconnection must not surface as an "error" status in
    // between.
    EXPECT_TRUE(status_messages("error").empty());
    ASSERT_TRUE(call("ai_stop", Json::object()));
    EXPECT_EQ(events.named(events::AI_SCRIPTURE_STATUS).back()["state"], "stopped");
}

}  // namespace
}  // namespace qv
