// The paired devices and the pairing codes, in memory. Four members, each behind
// its own mutex held for one operation: the revoked token hashes, the pairing codes,
// the devices and the pairing attempts. Where two are held together the devices
// come first, then the revoked list. Tokens and codes are kept only as SHA-256
// digests. Any thread.
//
// A pairing code: unused --consume (unexpired)--> used; unused --new code--> retired
// (gone); any --more than 1800 s past its expiry--> pruned. So within the half hour
// after expiry an old code still answers "expired" or "used", and memory stays small.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "remote/mod/remote_clock.hpp"
#include "remote/mod/stored_device.hpp"

namespace qv {

inline constexpr std::uint64_t PAIRING_CODE_SECONDS = 1800;
inline constexpr std::size_t PAIRING_CODE_LENGTH = 8;
inline constexpr std::uint64_t PAIRING_WINDOW_SECONDS = 60;
inline constexpr std::size_t PAIRING_ATTEMPTS_PER_ADDRESS = 30;
// Failed pairings from all addresses together within the window: a LAN host can
// take many addresses, and a code holds about 30 bits.
inline constexpr std::size_t PAIRING_FAILURES_IN_ALL = 300;

struct PairingCode {
    std::string code_hash;
    std::uint64_t created_at = 0;
    std::uint64_t expires_at = 0;
    bool used = false;
};

struct GeneratedCode {
    std::string code;  // plain, as shown on the console
    PairingCode record;
};

enum class PairingCheck { Success, Expired, AlreadyUsed, Unknown, RateLimited };

// Which limit refused an address's pairing: its own 30 attempts a minute, or the failures
// of every address together.
enum class PairingLimit { Address, AllAddresses };

// An address whose pairing the limits refuse, as the operator is told of it.
struct PairingRefusal {
    std::string address;
    PairingLimit limit = PairingLimit::Address;
    std::uint64_t refused_at = 0;  // the latest refusal, Unix seconds
};

enum class TokenCheck { Found, Unknown, Revoked };
struct TokenLookup {
    TokenCheck outcome = TokenCheck::Unknown;
    std::optional<StoredDevice> device;  // with Found
};

// The eight characters a token gives: upper-cased, without 0, 1, I and O.
std::string pairing_code_from_token(std::string_view token);

class DeviceStore {
public:
    explicit DeviceStore(std::shared_ptr<RemoteClock const> clock) : m_clock(std::move(clock)) {}

    // Devices.
    std::vector<StoredDevice> list_devices() const;  // newest pairing first
    std::optional<StoredDevice> find_device(std::string_view device_id) const;
    void insert_device(StoredDevice device);
    // A new viewer without permissions for a device that has just paired with `token`.
    // A name another paired device already has gets the first free number after it
    // ("iPhone", "iPhone 2"), so the operator can tell the two apart.
    Result<StoredDevice> register_paired_device(std::string_view token, std::string_view device_name);
    TokenLookup authenticate(std::string_view token) const;
    void touch_last_seen(std::string_view device_id);
    // Removes the device and, under the same hold, lists its token hash as revoked.
    std::optional<StoredDevice> revoke(std::string_view device_id);
    // Moves every device out, listing each token hash as revoked; answers how many went.
    std::size_t revoke_all();
    // Applies `change` to the stored device under the devices lock; false when it is not there.
    bool update_device(std::string_view device_id, std::function<void(StoredDevice&)> const& change);
    std::size_t device_count() const;

    // Pairing codes.
    // Enters a new code (retiring the unused older ones) and answers it.
    Result<GeneratedCode> generate_pairing_code();
    void clear_pairing_codes();
    PairingCheck consume_pairing_code(std::string_view code, std::string_view peer_ip);
    // Whether the code with this hash has paired a device.
    bool pairing_code_used(std::string_view code_hash) const;
    // Called, outside every lock, with the first refusal of an address in each minute
    // (per address and limit), so a flood leaves one log line a minute and not a thousand.
    void set_refusal_listener(std::function<void(PairingRefusal const&)> listener);
    // The addresses refused within the last minute, most recent first.
    std::vector<PairingRefusal> recent_refusals() const;
    std::size_t pairing_code_count() const;
    std::size_t attempt_address_count() const;

private:
    void prune_codes_locked(std::uint64_t now);
    // Under the attempts lock: notes the refusal; true when it is the first of its
    // address and limit in this minute.
    bool note_refusal_locked(std::string_view peer_ip, PairingLimit limit, std::uint64_t now);

    std::shared_ptr<RemoteClock const> m_clock;

    mutable std::mutex m_revoked_mutex;
    std::vector<std::string> m_revoked_token_hashes;

    mutable std::mutex m_codes_mutex;
    std::map<std::string, PairingCode> m_pairing_codes;

    mutable std::mutex m_devices_mutex;
    std::map<std::string, StoredDevice, std::less<>> m_devices;

    mutable std::mutex m_attempts_mutex;
    std::map<std::string, std::deque<std::uint64_t>, std::less<>> m_pairing_attempts;
    std::deque<std::uint64_t> m_failures;  // times of failed checks, all addresses
    struct RefusalNote {
        PairingRefusal latest;
        std::uint64_t reported_at = 0;
        PairingLimit reported_limit = PairingLimit::Address;
    };
    std::map<std::string, RefusalNote, std::less<>> m_refusals;  // pruned a minute after the latest
    std::function<void(PairingRefusal const&)> m_refusal_listener;
};

}  // namespace qv
