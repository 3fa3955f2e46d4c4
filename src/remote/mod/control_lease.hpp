// The control lease: at most one paired device controls the live output, for 600
// seconds from its last acquisition or renewal. No timer runs; expiry is decided
// whenever an operation looks at the lease.
//
//   free --acquire_lease--> held --release_lease / expiry seen by snapshot()
//                                   or acquire() --> free
//   held --renew_lease (holder, unexpired)--> held (expires_at moved)
//
// Any thread; one mutex, held for one operation and never across a call out.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "json/record.hpp"
#include "remote/mod/remote_clock.hpp"

namespace qv {

inline constexpr std::uint64_t LEASE_SECONDS = 600;
// The id of the desktop operator, which bypasses the lease; no paired device has it.
inline constexpr std::string_view MAIN_CONSOLE_DEVICE_ID = "main-console";

struct ControlLease {
    std::string device_id;
    std::string device_name;
    std::uint64_t expires_at = 0;  // valid while not earlier than the current second

    bool operator==(ControlLease const&) const = default;
};

// Who controls the live output, as devices see it: {"kind":"viewing"} or
// {"kind":"held","device_id","device_name","expires_at"}.
struct ControllerState {
    std::string kind;
    std::optional<std::string> device_id;
    std::optional<std::string> device_name;
    std::optional<std::uint64_t> expires_at;
};
json::TypeOps const& json_ops(json::Tag<ControllerState>);

ControllerState controller_state(std::optional<ControlLease> const& lease);
Json controller_state_json(std::optional<ControlLease> const& lease);

class LeaseSlot {
public:
    explicit LeaseSlot(std::shared_ptr<RemoteClock const> clock) : m_clock(std::move(clock)) {}

    // A copy, or none; an expired lease is cleared on the way.
    std::optional<ControlLease> snapshot();
    std::optional<std::string> holder_id();
    bool is_holder(std::string_view device_id);
    // True when the device now holds the lease; false when another holds an unexpired one.
    bool acquire(std::string_view device_id, std::string_view device_name);
    // True when the device held an unexpired lease and its expiry moved; an expired
    // lease is left in place here.
    bool renew(std::string_view device_id);
    // Clears the lease when the device holds it, expired or not.
    void release(std::string_view device_id);

private:
    std::shared_ptr<RemoteClock const> m_clock;
    std::mutex m_mutex;
    std::optional<ControlLease> m_lease;
};

}  // namespace qv
