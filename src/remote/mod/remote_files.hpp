// remote_devices.json and remote_prefs.json: compact JSON, replaced atomically with
// mode 0600 in a data folder made 0700 where this program creates it. A damaged
// device list never costs every pairing: an unreadable record is left out and the
// file set aside before any save; a file that does not parse is set aside too, and
// when it cannot be moved away it is never written over. Any thread; no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "remote/mod/stored_device.hpp"

namespace qv {

// Outside input: a device list beyond this is set aside unread.
inline constexpr std::uintmax_t MAX_REMOTE_FILE_BYTES = 4u << 20;

struct LoadedRemoteFiles {
    std::vector<StoredDevice> devices;  // file order; a later id replaces an earlier one on insert
    std::optional<std::uint32_t> auto_revoke_hours;
    // Sentences for the operator (already logged).
    std::vector<std::string> notices;
    // The device list could not be read nor moved away: saving would destroy it.
    bool devices_file_blocked = false;
};

// Reads both files; `now_secs` names the set-aside copy "remote_devices.json.bad-<secs>".
LoadedRemoteFiles load_remote_files(std::filesystem::path const& devices_path,
                                    std::filesystem::path const& prefs_path, std::uint64_t now_secs);

// The list as given (callers pass it newest first), compact, atomically, mode 0600.
Result<void> save_remote_devices_file(std::filesystem::path const& devices_path,
                                      std::vector<StoredDevice> const& devices);
// {"auto_revoke_hours": hours or null}, compact, atomically, mode 0600.
Result<void> save_remote_prefs_file(std::filesystem::path const& prefs_path,
                                    std::optional<std::uint32_t> auto_revoke_hours);

// The text of the device list as saved.
std::string remote_devices_text(std::vector<StoredDevice> const& devices);

}  // namespace qv
