// The display and output events reach the bus with their payload records.
#include <mutex>
#include <vector>

#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "record_test_support.hpp"

namespace qv {
namespace {

struct Received {
    std::string name;
    std::string payload;  // compact text of the payload value
};

class EventRecorder {
public:
    EventRecorder()
        : m_subscription(event_bus().subscribe([this](std::string_view name, Json const& payload) {
              std::lock_guard lock(m_mutex);
              m_events.push_back({std::string(name), json::write_compact(payload)});
          })) {}

    std::vector<Received> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_events;
    Subscription m_subscription;
};

TEST(DisplayEvents, payloads_are_sent_in_their_value_form) {
    EventRecorder recorder;
    DisplayItem const timer = TimerData{.timer_type = "countdown", .duration_secs = 300};

    emit_live_item_update(events::LIVE_ITEM_UPDATE, &timer, 7);
    emit_live_item_update(events::LIVE_ITEM_UPDATE, &timer, std::nullopt);
    emit_live_item_update(events::LIVE_ITEM_UPDATE, nullptr, std::nullopt);
    emit_output_bus_event(events::OUTPUT_BUS_ITEM_STAGED, "overflow", nullptr, 3);
    emit_output_state_changed(OutputState{.id = "output", .visible = true, .rendering = true, .fps = 60});
    emit_props_update(events::PROPS_UPDATE, {PropItem{.id = "p", .kind = "clock", .opacity = 0.5}});
    emit_lower_third_update(Json(nullptr));

    std::string const timer_value =
        R"({"data":{"duration_secs":300,"label":null,"started_at":null,"timer_type":"countdown"},"type":"Timer"})";
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"live-item-update", R"({"detected_item":)" + timer_value + R"(,"revision":7})"},
        {"live-item-update", R"({"detected_item":)" + timer_value + "}"},
        {"live-item-update", R"({"detected_item":null})"},
        {"output-bus-item-staged", R"({"busId":"overflow","item":null,"revision":3})"},
        {"output-state-changed", R"({"fps":60,"id":"output","rendering":true,"visible":true})"},
        {"props-update",
         R"([{"color":null,"h":0.0,"id":"p","kind":"clock","opacity":0.5,"path":null,"text":null,"visible":true,"w":0.0,"x":0.0,"y":0.0}])"},
        {"lower-third-update", "null"},
    };
    auto const received = recorder.take();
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
    EXPECT_EQ(received[0].payload, json::write_compact(json::to_value(settings)));
}

}  // namespace
}  // namespace qv
