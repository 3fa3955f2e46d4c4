// The display and output events reach the bus with their payload records.
#include "model/display_events.hpp"

#include <mutex>
#include <vector>

#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "record_test_support.hpp"

namespace qv {
namespace {

// One event as delivered, holding its own copies so that it can be examined after the emitting
// call has returned.
struct Received {
    std::string name;
    std::string payload;  // the payload text as the windows receive it
};

class EventRecorder {
public:
    // The callback captures this, so the recorder must stay at one address for as long as it is
    // subscribed. Create it before emitting, because it sees only events sent after this point.
    EventRecorder()
        : m_subscription(
              event_bus().subscribe_windows([this](std::string_view name, std::string const& payload) {
                  // The same mutex guards take(), so an event arriving from another thread cannot
                  // change the list while it is being emptied.
                  std::lock_guard lock(m_mutex);
                  m_events.push_back({std::string(name), payload});
              })) {}

    std::vector<Received> take() {
        std::lock_guard lock(m_mutex);
        // Hands over what has arrived and leaves an empty list behind, so a second call returns
        // only later events.
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_events;
    // Declared last so that the mutex and the list exist before the callback is registered.
    // Members are destroyed in reverse order, so this one also goes before the two that the
    // callback uses.
    Subscription m_subscription;
};

// The windows receive each payload written straight from its record: keys in
// table order, 32-bit floats in their 32-bit form.
TEST(DisplayEvents, payloads_are_sent_in_their_record_form) {
    EventRecorder recorder;
    DisplayItem const timer = TimerData{.timer_type = "countdown", .duration_secs = 300};
    DisplayItem const camera = CameraBackground{.device_id = "cam", .opacity = 0.9f, .object_fit = "cover"};

    // The three calls cover the payload's shapes: an item with a revision, an item whose missing
    // revision leaves the key out, and no item, which is written as null under a key that stays.
    emit_live_item_update(events::LIVE_ITEM_UPDATE, &timer, 7);
    emit_live_item_update(events::LIVE_ITEM_UPDATE, &timer, std::nullopt);
    emit_live_item_update(events::LIVE_ITEM_UPDATE, nullptr, std::nullopt);
    emit_output_bus_event(events::OUTPUT_BUS_ITEM_STAGED, "overflow", nullptr, 3);
    emit_output_bus_event(events::OUTPUT_BUS_LIVE_ITEM_UPDATE, "overflow", &camera, 4);
    emit_output_state_changed(OutputState{.id = "output", .visible = true, .rendering = true, .fps = 60});
    // Only four fields differ from an empty prop, so the expected text also fixes the defaults:
    // zero position and size, null texts and visible true. The payload is a bare array.
    emit_props_update(events::PROPS_UPDATE, {PropItem{.id = "p", .kind = "clock", .opacity = 0.5}});
    emit_lower_third_update(Json{{"template", Json{{"b", 1}, {"a", 2}}}});

    std::string const timer_text =
        R"({"type":"Timer","data":{"timer_type":"countdown","duration_secs":300,"label":null,"started_at":null}})";
    // In the order of the calls above, since the comparison goes by index.
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"live-item-update", R"({"detected_item":)" + timer_text + R"(,"revision":7})"},
        {"live-item-update", R"({"detected_item":)" + timer_text + "}"},
        {"live-item-update", R"({"detected_item":null})"},
        {"output-bus-item-staged", R"({"busId":"overflow","item":null,"revision":3})"},
        {"output-bus-live-item-update",
         R"({"busId":"overflow","item":{"type":"Camera","data":{"deviceId":"cam","opacity":0.9,"objectFit":"cover",)"
         R"("mirrored":false}},"revision":4})"},
        {"output-state-changed", R"({"id":"output","visible":true,"rendering":true,"fps":60})"},
        {"props-update",
         R"([{"id":"p","kind":"clock","path":null,"text":null,"color":null,"x":0.0,"y":0.0,"w":0.0,"h":0.0,"opacity":0.5,"visible":true}])"},
        // A free value keeps its keys in byte order.
        {"lower-third-update", R"({"template":{"a":2,"b":1}})"},
    };
    // Taken right after the last call, so the test relies on each event being delivered before its
    // emit function returns.
    auto const received = recorder.take();
    // Stops the test on a wrong count, since the loop below would otherwise index past the end of
    // the received list.
    ASSERT_EQ(received.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(received[index].name, expected[index].first);
        EXPECT_EQ(received[index].payload, expected[index].second);
    }
}

TEST(DisplayEvents, settings_are_sent_whole) {
    EventRecorder recorder;
    PresentationSettings const settings;
    emit_settings_changed(events::SETTINGS_CHANGED, settings);
    auto const received = recorder.take();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].name, "settings-changed");
    EXPECT_EQ(received[0].payload, json::to_compact(settings));
    // rfind with start position 0 can match only at the very beginning, so this checks that theme
    // is the first key.
    EXPECT_EQ(received[0].payload.rfind(R"({"theme":"dark",)", 0), 0u);
    EXPECT_NE(received[0].payload.find(R"("slide_transition_duration":0.4,)"), std::string::npos);
}

}  // namespace
}  // namespace qv
