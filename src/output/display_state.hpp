// DisplayState: the program state of one output bus: the live item, the staged item,
// the presentation settings, the lower third with its owner scene, the props, an
// operation lock and a revision counter. The primary output has one (in AppState); each
// independent bus has its own (OutputBus).
//
// Every whole operation (display_operations.hpp, output_bus.hpp) holds the operation
// lock from its first change to its last event, so two operations never interleave and
// windows receive the events of one state in the order of its revisions. Inside it each
// member lock is taken alone, except that commit and go-live hold `live` while reading
// `staged`, and the snapshot holds all of them in the order live, staged, settings,
// lower third, props. The revision only grows, by one atomic add per increment.
//
// `settings` is the shared live settings record of the program: every state follows the
// operator's settings as they are saved. Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "json/record.hpp"
#include "model/display_item.hpp"
#include "model/presentation_settings.hpp"
#include "model/prop_item.hpp"
#include "store/live_settings.hpp"

namespace qv {

// The answer with which a window loads the live state; keys in this order.
struct PresentationSnapshot {
    std::optional<DisplayItem> live;
    std::optional<DisplayItem> staged;
    PresentationSettings settings;
    std::optional<Json> lower_third;
    std::vector<PropItem> props;
    std::uint64_t revision = 0;
};
json::TypeOps const& json_ops(json::Tag<PresentationSnapshot>);

class DisplayState {
public:
    // A fresh state: nothing live or staged, no lower third, no props, revision 0.
    static std::shared_ptr<DisplayState> create(std::shared_ptr<LiveSettings> settings);

    DisplayState(DisplayState const&) = delete;
    DisplayState& operator=(DisplayState const&) = delete;

    // Held by every whole operation; never while waiting for a window.
    std::mutex& operation_lock() { return m_operation_lock; }

    std::uint64_t revision() const { return m_revision.load(); }
    // Increments and answers the new value.
    std::uint64_t bump_revision() { return m_revision.fetch_add(1) + 1; }
    // The counter itself, for the settings save, which counts as a change of this state.
    std::atomic<std::uint64_t>& revision_counter() { return m_revision; }

    // Copies, each under its member's own lock only.
    std::optional<DisplayItem> live() const;
    std::optional<DisplayItem> staged() const;
    std::optional<Json> lower_third() const;
    std::optional<std::string> lower_third_owner() const;
    std::vector<PropItem> props() const;
    PresentationSettings settings() const { return m_settings->current(); }
    std::shared_ptr<LiveSettings> const& shared_settings() const { return m_settings; }

    void set_staged(std::optional<DisplayItem> item);
    void set_live(std::optional<DisplayItem> item);
    void set_lower_third(std::optional<Json> lower_third, std::optional<std::string> owner);
    void set_props(std::vector<PropItem> props);

    // Commit and go-live: holds `live` while `choose` reads the staged slot and decides the
    // new live item; none leaves `live` as it was. Answers the item stored.
    template <class Choose>
    std::optional<DisplayItem> replace_live_with(Choose&& choose) {
        std::lock_guard lock(m_live_mutex);
        std::optional<DisplayItem> next = choose(m_live);
        if (next) {
            bump_revision();
            m_live = next->clone();
        }
        return next;
    }
    // A copy of the staged slot, for use inside replace_live_with (live lock held).
    std::optional<DisplayItem> staged_while_live_held() const { return staged(); }

    // All members at once, in the documented lock order, under the operation lock.
    PresentationSnapshot snapshot();

    explicit DisplayState(std::shared_ptr<LiveSettings> settings) : m_settings(std::move(settings)) {}

private:
    mutable std::mutex m_live_mutex;
    std::optional<DisplayItem> m_live;
    mutable std::mutex m_staged_mutex;
    std::optional<DisplayItem> m_staged;
    std::shared_ptr<LiveSettings> m_settings;
    mutable std::mutex m_lower_third_mutex;
    std::optional<Json> m_lower_third;
    std::optional<std::string> m_lower_third_owner;
    mutable std::mutex m_props_mutex;
    std::vector<PropItem> m_props;
    std::mutex m_operation_lock;
    std::atomic<std::uint64_t> m_revision{0};
};

}  // namespace qv
