// Fixtures of the live output tests: an event recorder, item builders, a counting
// output.changed publisher and a window host that keeps windows and monitors in memory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_folder.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/json.hpp"
#include "output/display_operations.hpp"
#include "output/output_window_host.hpp"

namespace qv::testing {

// Owns copies of the name and payload, since the bus hands its handler only a view and a
// reference.
struct Received {
    std::string name;
    Json payload;
};

// Records every event on the bus from construction on; "system-log" is left out.
class EventRecorder {
public:
    // The handler captures this, so the recorder must stay where it was built; its mutex member
    // already rules out copying and moving. The lock lets events arrive on a different thread from
    // the one that calls take().
    EventRecorder()
        : m_subscription(event_bus().subscribe([this](std::string_view name, Json const& payload) {
              if (name == events::SYSTEM_LOG) return;
              std::lock_guard lock(m_mutex);
              m_events.push_back({std::string(name), payload});
          })) {}

    // Swaps the list for an empty one under the lock, so each event is handed out once and a
    // second call returns only what came in between.
    std::vector<Received> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_events, {});
    }

    // Names, with remote publications written as their kind ("remote:live.changed").
    std::vector<std::string> take_names() {
        std::vector<std::string> names;
        for (auto const& event : take()) {
            if (event.name == events::REMOTE_PUBLISH) {
                // A remote publication must carry a text member "kind"; at() throws if it is
                // missing.
                names.push_back("remote:" + event.payload.at("kind").get<std::string>());
            } else {
                names.push_back(event.name);
            }
        }
        return names;
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_events;
    // Declared last, so it is built after the mutex and the list that its handler uses, and is
    // destroyed before them.
    Subscription m_subscription;
};

// Only the verse number varies, so two calls with different numbers give items that differ in
// nothing else.
inline DisplayItem verse_item(std::int32_t verse = 16) {
    return Verse{.book = "John", .chapter = 3, .verse = verse, .text = "For God so loved", .version = "KJV"};
}
// With no style given the slide carries none, which differs from carrying an empty one.
inline DisplayItem song_item(std::string song_id, std::optional<std::string> style = std::nullopt) {
    return SongSlideData{.song_id = std::move(song_id),
                         .title = "Song",
                         .section_label = "",
                         .lines = {"la"},
                         .total_slides = 1,
                         .style = std::move(style)};
}
inline DisplayItem camera_item(std::string device_id) {
    return CameraBackground{.device_id = std::move(device_id), .opacity = 1.0f, .object_fit = "cover"};
}
inline DisplayItem timer_item() { return TimerData{.timer_type = "countdown", .duration_secs = 60}; }
inline DisplayItem media_item(std::string id) {
    return MediaItem{
        .id = std::move(id), .name = "clip", .path = "/m/clip.mp4", .media_type = MediaType::Video};
}

class CountingPublisher final : public OutputChangePublisher {
public:
    // The interface makes this method const, hence the mutable counter; it is atomic so that
    // publishing from several threads loses no count.
    void publish_output_changed() const override { ++calls; }
    mutable std::atomic<int> calls{0};
};

// Windows and monitors in memory; thread-safe; every operation can be made to fail.
class FakeWindowHost final : public OutputWindowHost {
public:
    // Every label given starts as a hidden window on no monitor (an empty name).
    explicit FakeWindowHost(std::set<std::string> labels) {
        for (auto const& label : labels) m_windows[label] = {};
    }

    void set_layout(HostMonitorLayout layout) {
        std::lock_guard lock(m_mutex);
        m_layout = std::move(layout);
    }
    // The failure stays set for that label, so each later placement of it fails with the same text
    // until another call changes the text.
    void fail_placement_of(std::string label, std::string error) {
        std::lock_guard lock(m_mutex);
        m_placement_failures[std::move(label)] = std::move(error);
    }
    bool visible(std::string const& label) {
        std::lock_guard lock(m_mutex);
        // An unknown label reads as hidden. The lookup also adds it, so has_window answers true
        // for that label from then on.
        return m_windows[label].visible;
    }
    std::string monitor_of(std::string const& label) {
        std::lock_guard lock(m_mutex);
        return m_windows[label].monitor;
    }
    // Returns a copy in call order and keeps the record, so a later call returns the earlier
    // entries again. Questions such as has_window and monitor_layout are not recorded.
    std::vector<std::string> calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    bool has_window(std::string_view label) override {
        std::lock_guard lock(m_mutex);
        return m_windows.contains(std::string(label));
    }
    Result<bool> is_window_visible(std::string_view label) override {
        std::lock_guard lock(m_mutex);
        return m_windows[std::string(label)].visible;
    }
    Result<void> show_window(std::string_view label) override { return set_visible(label, true); }
    Result<void> hide_window(std::string_view label) override { return set_visible(label, false); }
    Result<void> focus_window(std::string_view label) override {
        std::lock_guard lock(m_mutex);
        m_calls.push_back("focus " + std::string(label));
        return {};
    }
    // The label is ignored: every window gets the one layout last given to set_layout.
    Result<HostMonitorLayout> monitor_layout(std::string_view) override {
        std::lock_guard lock(m_mutex);
        return m_layout;
    }
    Result<void> place_fullscreen(std::string_view label, std::string_view monitor) override {
        std::lock_guard lock(m_mutex);
        // A set failure returns before anything changes, so the window keeps its previous monitor
        // and calls() shows no "place" entry for the attempt.
        if (auto failure = m_placement_failures.find(std::string(label));
            failure != m_placement_failures.end()) {
            return Error::io(failure->second);
        }
        m_windows[std::string(label)].monitor = std::string(monitor);
        m_calls.push_back("place " + std::string(label) + " " + std::string(monitor));
        return {};
    }
    Result<void> set_window_input(std::string_view label, bool focusable, bool click_through) override {
        std::lock_guard lock(m_mutex);
        // Both flags are written out, for example "input stage unfocusable through" for a window
        // that takes no focus and lets clicks pass.
        m_calls.push_back("input " + std::string(label) + (focusable ? " focusable" : " unfocusable") +
                          (click_through ? " through" : " solid"));
        return {};
    }

private:
    struct Window {
        bool visible = false;
        std::string monitor;
    };
    Result<void> set_visible(std::string_view label, bool visible) {
        // Wide enough for a second caller to slip in between a read and this write if the
        // caller does not serialise them.
        std::this_thread::yield();
        // Locked only after the yield: holding the mutex across it would keep the second caller
        // out.
        std::lock_guard lock(m_mutex);
        m_windows[std::string(label)].visible = visible;
        // Recorded even if the window was already in that state, so a needless show or hide can be
        // seen in calls().
        m_calls.push_back(std::string(visible ? "show " : "hide ") + std::string(label));
        return {};
    }

    // Guards all the members below. It is not recursive, so a method that holds it must not call
    // another method that locks it.
    std::mutex m_mutex;
    std::map<std::string, Window> m_windows;
    HostMonitorLayout m_layout;
    std::map<std::string, std::string> m_placement_failures;
    std::vector<std::string> m_calls;
};

}  // namespace qv::testing
