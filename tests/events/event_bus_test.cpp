/*
 * Checks how events travel from an emitter to its subscribers. The first tests use a bus of their
 * own and cover names, delivery, and the lifetime of subscriptions, including calls made from
 * inside a listener or from another thread. The later ones use the shared bus through the emit
 * functions, where a failure turns into a system-log warning, and where windows receive JSON text
 * while core listeners receive values. Delivery happens during the call, so results are mostly
 * checked right after it, and a listener stays subscribed as long as its Subscription lives.
 */
#include "events/event_bus.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../support/temp_folder.hpp"
#include "base/panic_log.hpp"
#include "event_recorder.hpp"
#include "events/app_log.hpp"
#include "events/event_names.hpp"

namespace qv {
namespace {

using testing::EventRecorder;
using testing::TempFolder;

// Letters and digits count by Unicode class, not by ASCII range, so the name is read as UTF-8. The
// byte 0xff cannot occur in UTF-8, which makes the last row invalid whatever surrounds it.
TEST(EventName, allows_letters_and_digits_of_any_script_and_four_marks) {
    struct Case {
        char const* name;
        std::string event;
        bool valid;
    };
    Case const cases[] = {
        {"kebab case", "live-item-update", true},
        {"slash, colon, underscore", "remote/live:changed_now", true},
        {"accented letters", "événement", true},
        {"CJK letters", "数据更新", true},
        {"Arabic-Indic digits", "level-٣", true},
        {"empty", "", false},
        {"blank", "live item", false},
        {"dot", "live.changed", false},
        {"punctuation", "update!", false},
        {"a symbol outside letters", "score-★", false},
        {"invalid UTF-8", "bad\xff", false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_valid_event_name(c.event), c.valid);
    }
}

TEST(EventBus, delivers_to_every_subscriber_until_it_unsubscribes) {
    EventBus bus;
    std::vector<std::string> seen;
    auto first = bus.subscribe([&](std::string_view name, Json const& payload) {
        seen.push_back("first " + std::string(name) + " " + payload.dump());
    });
    {
        // The inner block ends this subscription through its destructor, so the second delivery
        // reaches the first listener alone. The expected list also fixes the order of calls: the
        // earlier subscriber comes first.
        auto second = bus.subscribe(
            [&](std::string_view name, Json const&) { seen.push_back("second " + std::string(name)); });
        ASSERT_TRUE(bus.deliver("monitor-test", Json{{"active", true}}).ok());
    }
    ASSERT_TRUE(bus.deliver("monitor-test", Json{{"active", false}}).ok());
    EXPECT_EQ(seen, (std::vector<std::string>{"first monitor-test {\"active\":true}", "second monitor-test",
                                              "first monitor-test {\"active\":false}"}));
}

// The bus must not hold a lock that a nested subscribe or deliver would wait for. The late
// listener accepts any name, so a count of 1 also shows that it hears "inner" but not the "outer"
// delivery during which it was added.
TEST(EventBus, a_subscriber_may_emit_and_subscribe_while_it_is_called) {
    EventBus bus;
    int nested = 0;
    Subscription late;
    auto subscription = bus.subscribe([&](std::string_view name, Json const&) {
        if (name == "outer") {
            late = bus.subscribe([&](std::string_view, Json const&) { ++nested; });
            ASSERT_TRUE(bus.deliver("inner", Json()).ok());
        }
    });
    ASSERT_TRUE(bus.deliver("outer", Json()).ok());
    EXPECT_EQ(nested, 1);
}

// Guards listeners that refer to objects about to be destroyed: once the subscription is gone, no
// call on another thread may still be using them.
TEST(EventBus, unsubscribing_waits_for_a_call_running_on_another_thread) {
    EventBus bus;
    std::promise<void> entered;
    std::atomic<bool> finished{false};
    // Held by pointer so the test can destroy it at a chosen moment. The promise tells the main
    // thread that the call has begun, and the sleep keeps it running long enough that a reset
    // which did not wait would find finished still false. A promise can be set once, so this
    // listener suits a single delivery.
    auto subscription = std::make_unique<Subscription>(bus.subscribe([&](std::string_view, Json const&) {
        entered.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    }));
    std::thread emitter([&] { ASSERT_TRUE(bus.deliver("tick", Json()).ok()); });
    // Without this wait the reset could come before the delivery, and the listener would not be
    // called at all.
    entered.get_future().wait();
    subscription.reset();
    EXPECT_TRUE(finished);  // the call had returned before the listener could go away
    emitter.join();
}

// The counterpart of the test above: here the running call is the one that unsubscribes, so
// waiting for it to end would block forever.
TEST(EventBus, a_listener_may_drop_its_own_subscription) {
    EventBus bus;
    int calls = 0;
    // Declared empty first, so that the listener can capture it by reference before the real
    // subscription is assigned.
    Subscription subscription;
    subscription = bus.subscribe([&](std::string_view, Json const&) {
        ++calls;
        subscription.reset();
    });
    ASSERT_TRUE(bus.deliver("once", Json()).ok());
    ASSERT_TRUE(bus.deliver("twice", Json()).ok());
    EXPECT_EQ(calls, 1);
}

// Gives the log a folder of its own, so that a missing app.log means nothing was logged there and
// not that no folder was set.
class EmitEventTest : public ::testing::Test {
protected:
    void SetUp() override { set_log_folder(m_folder / "logs"); }
    void TearDown() override { clear_log_folder(); }
    TempFolder m_folder;
};

// A refused name and a throwing listener end the same way: emit_event does not throw, and one
// system-log event at level "warn" names the event and the reason.
TEST_F(EmitEventTest, a_failed_emit_becomes_one_warning_and_no_log_line) {
    struct Case {
        char const* name;
        std::string event;
        bool listener_throws;
        std::string warning;
    };
    Case const cases[] = {
        {"bad name", "live item", false,
         "emit 'live item' failed: the event name may hold only letters, digits, \"-\", \"/\", \":\" and "
         "\"_\""},
        {"a listener fails", "props-update", true, "emit 'props-update' failed: window gone"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EventRecorder recorder;
        // Throws for the case's own event name alone. The warning travels over the same bus, so a
        // listener that threw on it as well would disturb the report being checked.
        auto failing = event_bus().subscribe([&](std::string_view name, Json const&) {
            if (c.listener_throws && name == c.event) throw std::runtime_error("window gone");
        });
        emit_event(c.event, Json::array());
        auto warnings = recorder.named(events::SYSTEM_LOG);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].payload["level"], "warn");
        EXPECT_EQ(warnings[0].payload["message"], c.warning);
        EXPECT_TRUE(warnings[0].payload["timestamp"].is_number_unsigned());
        // Flushing first means a waiting line would have reached the file by now, so its absence
        // shows that the warning went out as an event without being logged.
        EXPECT_TRUE(flush_app_log());
        EXPECT_FALSE(std::filesystem::exists(m_folder / "logs" / "app.log"));
    }
}

TEST_F(EmitEventTest, a_good_emit_reaches_the_subscribers_and_warns_nobody) {
    EventRecorder recorder;
    emit_event(events::MONITOR_TEST, Json{{"active", true}});
    auto events = recorder.events();
    // A count of one rules out a system-log warning beside the event itself.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "monitor-test");
    EXPECT_EQ(events[0].payload, (Json{{"active", true}}));
}

// The fields are deliberately out of alphabetical order, so text written in field order differs
// from text with sorted keys. The float shows whether the number is written at its own precision.
struct Probe {
    std::string zeta;
    float alpha = 0;
};

// The tag carries nothing but the type. The description is a function-local static, built once on
// the first call, so the returned reference stays valid.
json::TypeOps const& json_ops(json::Tag<Probe>) {
    static json::TypeOps const ops = json::record<Probe>("Probe", {
                                                                      json::field("zeta", &Probe::zeta),
                                                                      json::field("alpha", &Probe::alpha),
                                                                  });
    return ops;
}

// The windows' side hears a record's text as written from the record and never
// hears an internal event; the core hears both, as values.
TEST_F(EmitEventTest, windows_hear_record_text_and_no_internal_event) {
    struct Heard {
        std::string name;
        std::string payload;
    };
    std::mutex mutex;
    std::vector<Heard> windows;
    // This side gets the payload as finished text, whereas the recorder below gets values.
    auto window_side = event_bus().subscribe_windows([&](std::string_view name, std::string const& text) {
        std::lock_guard lock(mutex);
        windows.push_back({std::string(name), text});
    });
    EventRecorder core;
    // 0.9f has no exact binary form; widened to double it would print as 0.8999999761581421. The
    // expected "0.9" therefore requires the text to be written from the float itself.
    Probe const entry{"z", 0.9f};
    emit_record("test-record", entry);
    emit_internal(events::REMOTE_PUBLISH, Json{{"kind", "blackout.changed"}});
    emit_event("test-free", Json{{"b", 1}, {"a", 0.5}});

    // Declared after both subscriptions, so the lock is released before they end and cannot hold
    // up a listener.
    std::lock_guard lock(mutex);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].name, "test-record");
    EXPECT_EQ(windows[0].payload, R"({"zeta":"z","alpha":0.9})");
    EXPECT_EQ(windows[1].name, "test-free");
    // The free-form payload was given as b then a but comes out with its keys sorted, unlike the
    // record above, which keeps zeta before alpha.
    EXPECT_EQ(windows[1].payload, R"({"a":0.5,"b":1})");
    auto const heard = core.events();
    // The core hears three events where the windows heard two; the internal one sits between the
    // others, in the order of emission.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].payload, json::to_value(entry));
    EXPECT_EQ(heard[1].name, "remote-publish");
    EXPECT_EQ(heard[1].payload["kind"], "blackout.changed");
}

}  // namespace
}  // namespace qv
