// The one event bus of the core: emit(name, payload) reaches every subscriber (the
// shell, which forwards to the windows; tests; the remote hub). An event carries
// its payload twice: as the compact text the windows receive (written straight
// from the record, keys in table order) and as the generic value that subscribers
// in the core read (keys in byte order). An internal event reaches the core only.
// Subscribers are copied under the lock and called after it is released, so a
// subscriber may emit or subscribe itself. Any thread may emit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv {

using EventListener = std::function<void(std::string_view name, Json const& payload)>;
// What the windows receive: the payload as compact text.
using WindowListener = std::function<void(std::string_view name, std::string const& payload_text)>;

// Who hears an event: every subscriber, or the subscribers in the core only.
enum class Audience { Everyone, CoreOnly };

class EventBus;

// Keeps a listener subscribed; dropping it unsubscribes and waits (at most a few
// seconds) for calls of the listener still running on other threads, so what the
// listener captured may be destroyed right after. A listener may drop its own
// Subscription from inside its call. Move-only.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(Subscription const&) = delete;
    Subscription& operator=(Subscription const&) = delete;
    ~Subscription();

    void reset();

private:
    friend class EventBus;
    Subscription(std::weak_ptr<void> bus_state, std::uint64_t id)
        : m_bus_state(std::move(bus_state)), m_id(id) {}

    std::weak_ptr<void> m_bus_state;
    std::uint64_t m_id = 0;
};

class EventBus {
public:
    EventBus();

    [[nodiscard]] Subscription subscribe(EventListener listener);
    // The windows' side: called with the payload text, never for an internal event.
    [[nodiscard]] Subscription subscribe_windows(WindowListener listener);

    // Checks the name, checks that the payload can be written as JSON and hands the
    // event to every subscriber. The first failure is answered; emit_event turns it
    // into a "warn" entry on "system-log".
    Result<void> deliver(std::string_view name, Json const& payload, Audience audience = Audience::Everyone);
    // The same with the text written from a record and its value form beside it.
    Result<void> deliver(std::string_view name, std::string const& text, Json const& value,
                         Audience audience = Audience::Everyone);

private:
    friend class Subscription;
    struct State;
    std::shared_ptr<State> m_state;
};

// The process-wide bus.
EventBus& event_bus();

// Letters and digits of any script, "-", "/", ":" and "_"; not empty.
bool is_valid_event_name(std::string_view name);

// Emits a free value on the process-wide bus (the windows receive it with its keys
// in byte order). Never fails: a failure becomes one "warn" entry
// "emit '{}' failed: {}" on "system-log" (and no app.log line).
void emit_event(std::string_view name, Json const& payload);

// Emits a record: the windows receive it written straight from the record, keys in
// table order and 32-bit floats in their 32-bit form. Never fails, as emit_event.
void emit_record_text(std::string_view name, std::string const& text, Json const& value);
template <class T>
void emit_record(std::string_view name, T const& record) {
    emit_record_text(name, json::to_compact(record), json::to_value(record));
}

// Emits to the subscribers in the core only (the remote hub's publications, say);
// the shell never forwards it to a window. Never fails, as emit_event.
void emit_internal(std::string_view name, Json const& payload);

}  // namespace qv
