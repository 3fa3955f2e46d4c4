/*
 * Keeps the paired devices, the hashes of revoked tokens, the pairing codes and the log of pairing
 * attempts in memory. A code is generated, then consumed, which yields just a verdict; registering
 * the device is a separate call, and its token is later checked by authenticate. Tokens and codes
 * are stored as SHA-256 hashes, so lookups hash their input first. Each group of data has its own
 * mutex, and where the device and revoked locks are held together, the device lock is taken first;
 * keep that order, or two threads can deadlock.
 */
#include "remote/mod/device_store.hpp"

#include <algorithm>
#include <cctype>

#include "remote/mod/remote_random.hpp"

namespace qv {

namespace {

// Times are unsigned, so a clock reading smaller than the window must give 0 instead of wrapping
// to a huge bound.
std::uint64_t window_start(std::uint64_t now) {
    return now < PAIRING_WINDOW_SECONDS ? 0 : now - PAIRING_WINDOW_SECONDS;
}

// Relies on the times being oldest first, since it stops at the first one that is kept. A time
// equal to the bound stays.
void drop_older_than(std::deque<std::uint64_t>& times, std::uint64_t bound) {
    while (!times.empty() && times.front() < bound) times.pop_front();
}

}  // namespace

std::string pairing_code_from_token(std::string_view token) {
    std::string code;
    for (char c : token) {
        if (code.size() == PAIRING_CODE_LENGTH) break;
        char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper == '0' || upper == '1' || upper == 'I' || upper == 'O') continue;
        code.push_back(upper);
    }
    return code;
}

std::vector<StoredDevice> DeviceStore::list_devices() const {
    std::vector<StoredDevice> devices;
    {
        std::lock_guard lock(m_devices_mutex);
        devices.reserve(m_devices.size());
        for (auto const& [id, device] : m_devices) devices.push_back(device);
    }
    // Sorts the copies after the lock is released, newest pairing first. Devices paired in the
    // same second keep the map's order.
    std::stable_sort(devices.begin(), devices.end(),
                     [](StoredDevice const& a, StoredDevice const& b) { return a.paired_at > b.paired_at; });
    return devices;
}

std::optional<StoredDevice> DeviceStore::find_device(std::string_view device_id) const {
    std::lock_guard lock(m_devices_mutex);
    auto it = m_devices.find(device_id);
    if (it == m_devices.end()) return std::nullopt;
    return it->second;
}

void DeviceStore::insert_device(StoredDevice device) {
    std::lock_guard lock(m_devices_mutex);
    // The id is copied out because the device itself is moved into the map. A device already
    // stored under that id is replaced.
    auto id = device.id;
    m_devices.insert_or_assign(std::move(id), std::move(device));
}

// Gives the device a fresh random id and a name no other stored device has. The token stays with
// the caller; the store keeps its hash.
Result<StoredDevice> DeviceStore::register_paired_device(std::string_view token,
                                                         std::string_view device_name) {
    StoredDevice device{.id = TRY(new_device_token()),
                        .name = std::string(device_name),
                        .token_hash = sha256_hex(token),
                        .paired_at = m_clock->now_secs()};
    // Held from the name check to the insertion, so two devices pairing at once cannot both get
    // the same name.
    std::lock_guard lock(m_devices_mutex);
    auto const taken = [this](std::string_view name) {
        return std::any_of(m_devices.begin(), m_devices.end(),
                           [name](auto const& entry) { return entry.second.name == name; });
    };
    // The suffix is added to the requested name, not to the last try: a third "Phone" becomes
    // "Phone 3", not "Phone 2 3".
    for (std::size_t number = 2; taken(device.name); ++number) {
        device.name = std::string(device_name) + " " + std::to_string(number);
    }
    m_devices.insert_or_assign(device.id, device);
    return device;
}

// The revoked hashes are searched first, because a revoked device is gone from the map and its
// token would otherwise come back as Unknown. The first lock is released before the second is
// taken, so this does not conflict with the nested order in revoke.
TokenLookup DeviceStore::authenticate(std::string_view token) const {
    auto const hash = sha256_hex(token);
    {
        std::lock_guard lock(m_revoked_mutex);
        if (std::find(m_revoked_token_hashes.begin(), m_revoked_token_hashes.end(), hash) !=
            m_revoked_token_hashes.end())
            return {TokenCheck::Revoked, std::nullopt};
    }
    std::lock_guard lock(m_devices_mutex);
    for (auto const& [id, device] : m_devices) {
        if (device.token_hash == hash) return {TokenCheck::Found, device};
    }
    return {TokenCheck::Unknown, std::nullopt};
}

void DeviceStore::touch_last_seen(std::string_view device_id) {
    auto const now = m_clock->now_secs();
    std::lock_guard lock(m_devices_mutex);
    auto it = m_devices.find(device_id);
    if (it != m_devices.end()) it->second.last_seen_at = now;
}

// The device lock stays held while the hash is added, so removing the device and recording its
// token are one step for others that need the device lock.
std::optional<StoredDevice> DeviceStore::revoke(std::string_view device_id) {
    std::lock_guard devices_lock(m_devices_mutex);
    auto it = m_devices.find(device_id);
    if (it == m_devices.end()) return std::nullopt;
    StoredDevice removed = std::move(it->second);
    m_devices.erase(it);
    std::lock_guard revoked_lock(m_revoked_mutex);
    m_revoked_token_hashes.push_back(removed.token_hash);
    return removed;
}

std::size_t DeviceStore::revoke_all() {
    std::lock_guard devices_lock(m_devices_mutex);
    std::lock_guard revoked_lock(m_revoked_mutex);
    auto const count = m_devices.size();
    // The hashes can be moved out because the map is cleared before the device lock is released.
    for (auto& [id, device] : m_devices) m_revoked_token_hashes.push_back(std::move(device.token_hash));
    m_devices.clear();
    return count;
}

// `change` runs under the device lock, so it should be short and not call back into the store. The
// map key does not follow a change to the device's id.
bool DeviceStore::update_device(std::string_view device_id,
                                std::function<void(StoredDevice&)> const& change) {
    std::lock_guard lock(m_devices_mutex);
    auto it = m_devices.find(device_id);
    if (it == m_devices.end()) return false;
    change(it->second);
    return true;
}

std::size_t DeviceStore::device_count() const {
    std::lock_guard lock(m_devices_mutex);
    return m_devices.size();
}

// A code stays for one more PAIRING_CODE_SECONDS after it expires, so that a late entry is
// answered as Expired or AlreadyUsed instead of Unknown. The caller holds m_codes_mutex.
void DeviceStore::prune_codes_locked(std::uint64_t now) {
    std::erase_if(m_pairing_codes,
                  [now](auto const& entry) { return entry.second.expires_at + PAIRING_CODE_SECONDS < now; });
}

// The readable code exists only in the returned value; the map gets its hash. Used codes survive
// the retirement below, so pairing_code_used can still confirm them until they are pruned.
Result<GeneratedCode> DeviceStore::generate_pairing_code() {
    auto const token = TRY(new_device_token());
    auto const now = m_clock->now_secs();
    GeneratedCode generated;
    generated.code = pairing_code_from_token(token);
    generated.record = {.code_hash = sha256_hex(generated.code),
                        .created_at = now,
                        .expires_at = now + PAIRING_CODE_SECONDS,
                        .used = false};
    std::lock_guard lock(m_codes_mutex);
    prune_codes_locked(now);
    // Only the newest code can be typed in: an older unused one is retired.
    std::erase_if(m_pairing_codes, [](auto const& entry) { return !entry.second.used; });
    m_pairing_codes.insert_or_assign(generated.record.code_hash, generated.record);
    return generated;
}

void DeviceStore::clear_pairing_codes() {
    std::lock_guard lock(m_codes_mutex);
    m_pairing_codes.clear();
}

// Applies the limits first, then looks up the code, then records a failure. A refused caller
// learns nothing about its code, not even whether it exists.
PairingCheck DeviceStore::consume_pairing_code(std::string_view code, std::string_view peer_ip) {
    auto const now = m_clock->now_secs();
    auto const bound = window_start(now);
    {
        std::optional<PairingLimit> refused;
        // The listener is copied under the lock and called after it is released, so it can call
        // back into the store without blocking on the attempts lock.
        std::function<void(PairingRefusal const&)> listener;
        bool report = false;
        {
            std::lock_guard lock(m_attempts_mutex);
            // Addresses whose every attempt left the window are forgotten.
            for (auto it = m_pairing_attempts.begin(); it != m_pairing_attempts.end();) {
                drop_older_than(it->second, bound);
                it = it->second.empty() ? m_pairing_attempts.erase(it) : std::next(it);
            }
            std::erase_if(m_refusals,
                          [bound](auto const& entry) { return entry.second.latest.refused_at < bound; });
            drop_older_than(m_failures, bound);
            // This creates an entry for a new address, which is why an empty one is erased again
            // below: refusals under the overall limit must not make the map grow.
            auto& times = m_pairing_attempts[std::string(peer_ip)];
            // The overall limit is tested first, so it is the one reported when both apply.
            // Refused calls are not added to the attempts, so repeated tries do not prolong the
            // wait.
            if (m_failures.size() >= PAIRING_FAILURES_IN_ALL) {
                refused = PairingLimit::AllAddresses;
            } else if (times.size() >= PAIRING_ATTEMPTS_PER_ADDRESS) {
                refused = PairingLimit::Address;
            } else {
                // Counted before the code is checked, so a successful pairing uses up one of the
                // address's attempts as well.
                times.push_back(now);
            }
            if (times.empty()) m_pairing_attempts.erase(std::string(peer_ip));
            if (refused) {
                report = note_refusal_locked(peer_ip, *refused, now);
                if (report) listener = m_refusal_listener;
            }
        }
        if (refused) {
            if (listener) listener(PairingRefusal{std::string(peer_ip), *refused, now});
            return PairingCheck::RateLimited;
        }
    }

    auto const hash = sha256_hex(code);
    PairingCheck outcome = PairingCheck::Unknown;
    {
        std::lock_guard lock(m_codes_mutex);
        prune_codes_locked(now);
        auto it = m_pairing_codes.find(hash);
        if (it == m_pairing_codes.end()) {
            outcome = PairingCheck::Unknown;
        } else if (it->second.used) {
            // Tested before the expiry, so a used code reports AlreadyUsed even after its time has
            // run out.
            outcome = PairingCheck::AlreadyUsed;
        } else if (it->second.expires_at >= now) {
            // Marking it under the same lock as the lookup makes the code single-use: of two
            // simultaneous callers, one gets Success and the other AlreadyUsed.
            it->second.used = true;
            outcome = PairingCheck::Success;
        } else {
            outcome = PairingCheck::Expired;
        }
    }
    // Wrong, used and expired codes count towards the overall limit; a success does not.
    if (outcome != PairingCheck::Success) {
        std::lock_guard lock(m_attempts_mutex);
        m_failures.push_back(now);
    }
    return outcome;
}

// Records the refusal and tells whether to report it: the first for an address, a change of limit,
// or a full window since the last report. Refusals by Address at seconds 10 and 11 report once;
// AllAddresses at 12 reports again. The caller holds m_attempts_mutex.
bool DeviceStore::note_refusal_locked(std::string_view peer_ip, PairingLimit limit, std::uint64_t now) {
    auto it = m_refusals.find(peer_ip);
    if (it == m_refusals.end()) {
        m_refusals.emplace(std::string(peer_ip), RefusalNote{.latest = {std::string(peer_ip), limit, now},
                                                             .reported_at = now,
                                                             .reported_limit = limit});
        return true;
    }
    auto& note = it->second;
    note.latest.limit = limit;
    note.latest.refused_at = now;
    if (note.reported_limit == limit && now < note.reported_at + PAIRING_WINDOW_SECONDS) return false;
    note.reported_at = now;
    note.reported_limit = limit;
    return true;
}

// Takes the code's hash, not the code. A pruned or cleared code gives false, like an unused one.
bool DeviceStore::pairing_code_used(std::string_view code_hash) const {
    std::lock_guard lock(m_codes_mutex);
    auto it = m_pairing_codes.find(std::string(code_hash));
    return it != m_pairing_codes.end() && it->second.used;
}

// A consume call that has already copied the old listener may still call it after this returns.
void DeviceStore::set_refusal_listener(std::function<void(PairingRefusal const&)> listener) {
    std::lock_guard lock(m_attempts_mutex);
    m_refusal_listener = std::move(listener);
}

std::vector<PairingRefusal> DeviceStore::recent_refusals() const {
    auto const bound = window_start(m_clock->now_secs());
    std::vector<PairingRefusal> refusals;
    {
        std::lock_guard lock(m_attempts_mutex);
        for (auto const& [address, note] : m_refusals) {
            // Old notes are erased in consume_pairing_code, so between such calls this filter
            // keeps them out of the list.
            if (note.latest.refused_at >= bound) refusals.push_back(note.latest);
        }
    }
    std::stable_sort(refusals.begin(), refusals.end(), [](PairingRefusal const& a, PairingRefusal const& b) {
        return a.refused_at > b.refused_at;
    });
    return refusals;
}

// Includes used and expired codes that have not been pruned yet.
std::size_t DeviceStore::pairing_code_count() const {
    std::lock_guard lock(m_codes_mutex);
    return m_pairing_codes.size();
}

// Addresses whose attempts have left the window still count until the next consume_pairing_code.
std::size_t DeviceStore::attempt_address_count() const {
    std::lock_guard lock(m_attempts_mutex);
    return m_pairing_attempts.size();
}

}  // namespace qv
