// The event bus. Listeners are held by shared pointer so a delivery can run on a
// copy of the list taken under the lock, with the lock released.
#include "events/event_bus.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "base/panic_log.hpp"
#include "base/time.hpp"
#include "events/app_log.hpp"
#include "events/event_names.hpp"

namespace qv {

namespace {

// Longest a dropped Subscription waits for calls of its listener still running on
// other threads.
constexpr auto MAX_UNSUBSCRIBE_WAIT = std::chrono::seconds(5);

// One listener and the calls of it now running. Dropping the Subscription retires
// the slot and waits until calls on other threads have returned, so whatever the
// listener captured may be destroyed right after.
struct ListenerSlot {
    explicit ListenerSlot(EventListener function) : listener(std::move(function)) {}
    explicit ListenerSlot(WindowListener function) : window_listener(std::move(function)) {}

    EventListener const listener;
    WindowListener const window_listener;
    std::mutex mutex;
    std::condition_variable idle;
    int running_calls = 0;
    bool retired = false;
};

// The slots whose listener this thread is calling now (a listener may emit, or
// drop its own Subscription, from inside its call).
thread_local std::vector<ListenerSlot const*> t_calling;

}  // namespace

struct EventBus::State {
    std::mutex mutex;
    std::uint64_t next_id = 1;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<ListenerSlot>>> listeners;
};

Subscription::Subscription(Subscription&& other) noexcept
    : m_bus_state(std::move(other.m_bus_state)), m_id(std::exchange(other.m_id, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        m_bus_state = std::move(other.m_bus_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

Subscription::~Subscription() { reset(); }

void Subscription::reset() {
    std::shared_ptr<ListenerSlot> slot;
    if (auto locked = m_bus_state.lock()) {
        auto state = std::static_pointer_cast<EventBus::State>(locked);
        std::lock_guard lock(state->mutex);
        auto it = std::find_if(state->listeners.begin(), state->listeners.end(),
                               [&](auto const& entry) { return entry.first == m_id; });
        if (it != state->listeners.end()) {
            slot = std::move(it->second);
            state->listeners.erase(it);
        }
    }
    m_bus_state.reset();
    m_id = 0;
    if (!slot) return;
    int const own_calls = static_cast<int>(std::count(t_calling.begin(), t_calling.end(), slot.get()));
    std::unique_lock lock(slot->mutex);
    slot->retired = true;
    slot->idle.wait_for(lock, MAX_UNSUBSCRIBE_WAIT, [&] { return slot->running_calls <= own_calls; });
}

EventBus::EventBus() : m_state(std::make_shared<State>()) {}

Subscription EventBus::subscribe(EventListener listener) {
    std::lock_guard lock(m_state->mutex);
    std::uint64_t id = m_state->next_id++;
    m_state->listeners.emplace_back(id, std::make_shared<ListenerSlot>(std::move(listener)));
    return Subscription(std::weak_ptr<void>(m_state), id);
}

Subscription EventBus::subscribe_windows(WindowListener listener) {
    std::lock_guard lock(m_state->mutex);
    std::uint64_t id = m_state->next_id++;
    m_state->listeners.emplace_back(id, std::make_shared<ListenerSlot>(std::move(listener)));
    return Subscription(std::weak_ptr<void>(m_state), id);
}

Result<void> EventBus::deliver(std::string_view name, Json const& payload, Audience audience) {
    std::string text;
    try {
        text = json::write_compact(payload);
    } catch (...) {
        return Error::invalid(current_exception_text());
    }
    return deliver(name, text, payload, audience);
}

Result<void> EventBus::deliver(std::string_view name, std::string const& text, Json const& payload,
                               Audience audience) {
    if (!is_valid_event_name(name)) {
        return Error::invalid("the event name may hold only letters, digits, \"-\", \"/\", \":\" and \"_\"");
    }
    std::vector<std::shared_ptr<ListenerSlot>> slots;
    {
        std::lock_guard lock(m_state->mutex);
        slots.reserve(m_state->listeners.size());
        for (auto const& entry : m_state->listeners) slots.push_back(entry.second);
    }
    // Every listener gets the event even when an earlier one fails; the first
    // failure is the one reported.
    std::optional<Error> first_failure;
    for (auto const& slot : slots) {
        {
            std::lock_guard lock(slot->mutex);
            if (slot->retired) continue;
            ++slot->running_calls;
        }
        t_calling.push_back(slot.get());
        try {
            if (slot->listener) {
                slot->listener(name, payload);
            } else if (audience == Audience::Everyone) {
                slot->window_listener(name, text);
            }
        } catch (...) {
            if (!first_failure) first_failure = Error::internal(current_exception_text());
        }
        t_calling.pop_back();
        std::lock_guard lock(slot->mutex);
        --slot->running_calls;
        if (slot->retired) slot->idle.notify_all();
    }
    if (first_failure) return *first_failure;
    return {};
}

EventBus& event_bus() {
    // Never destroyed: threads may still emit while the process exits.
    static EventBus* const bus = new EventBus();
    return *bus;
}

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    auto const* bytes = reinterpret_cast<std::uint8_t const*>(name.data());
    std::int32_t const length = static_cast<std::int32_t>(name.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        auto type = u_charType(c);
        bool const alphanumeric = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                                  type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                                  type == U_OTHER_NUMBER;
        if (!alphanumeric) return false;
    }
    return true;
}

namespace {

void report_failed_emit(std::string_view name, Result<void> const& delivered) {
    if (delivered) return;
    std::string text = "emit '" + std::string(name) + "' failed: " + delivered.error().message;
    SystemLogEntry warning{"warn", std::move(text), unix_now_secs()};
    // When the warning cannot be delivered either, the failure leaves no trace.
    if (!event_bus().deliver(events::SYSTEM_LOG, json::to_compact(warning), json::to_value(warning))) return;
}

}  // namespace

void emit_event(std::string_view name, Json const& payload) {
    report_failed_emit(name, event_bus().deliver(name, payload));
}

void emit_record_text(std::string_view name, std::string const& text, Json const& value) {
    report_failed_emit(name, event_bus().deliver(name, text, value));
}

void emit_internal(std::string_view name, Json const& payload) {
    report_failed_emit(name, event_bus().deliver(name, payload, Audience::CoreOnly));
}

}  // namespace qv
