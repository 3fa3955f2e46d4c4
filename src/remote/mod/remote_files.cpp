/*
 * Loads the paired-device list and the auto-revoke setting at start, and writes each back on
 * request. Loading cleans up leftover temporaries, reads the preferences and then takes the device
 * list through a size check, a parse and a check of each record. Trouble with the preferences
 * simply reads as no setting, while trouble with the device list renames the file and adds a
 * notice for the operator. If that rename fails, the result carries a blocked flag which the
 * caller must respect before saving. The functions share no state, so callers order their own
 * saves.
 */
#include "remote/mod/remote_files.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/atomic_file.hpp"
#include "events/app_log.hpp"
#include "json/json.hpp"
#include "remote/mod/remote_errors.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr char const* PERMISSIONS_KEY = "permissions";

// remote_prefs.json as written: the hours, or null when auto-revoke is off.
struct RemotePrefs {
    std::optional<std::uint32_t> auto_revoke_hours;
};

json::TypeOps const& json_ops(json::Tag<RemotePrefs>) {
    static json::TypeOps const ops = json::record<RemotePrefs>(
        "RemotePrefs", {json::field("auto_revoke_hours", &RemotePrefs::auto_revoke_hours)});
    return ops;
}

// The folder that holds the remote files, created 0700 when missing (it keeps
// token hashes).
Result<void> ensure_private_folder(fs::path const& file) {
    auto const folder = file.parent_path();
    // A bare file name has no parent path; it lies in the current folder, and there is nothing to
    // create.
    if (folder.empty()) return {};
    std::error_code error;
    // A folder that already exists keeps its mode. The chmod below is for a new one, because
    // create_directories leaves the mode to the umask; parents made on the way keep that default.
    if (fs::is_directory(folder, error)) return {};
    fs::create_directories(folder, error);
    if (error) return Error::io(error.message());
    ::chmod(folder.c_str(), 0700);
    return {};
}

enum class ReadOutcome { Missing, Read, Failed };
struct FileText {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::string text;
    std::string reason;
};

// Missing and Failed are kept apart because load_remote_files answers an absent list with an empty
// result but sets an unreadable one aside. The size is checked before the file is opened, so an
// oversized file is not loaded into memory. An empty file counts as Read and is left to the parser
// to refuse.
FileText read_bounded(fs::path const& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return {ReadOutcome::Missing, {}, {}};
    auto const size = fs::file_size(path, error);
    if (error) return {ReadOutcome::Failed, {}, error.message()};
    if (size > MAX_REMOTE_FILE_BYTES) return {ReadOutcome::Failed, {}, "the file is too large"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {ReadOutcome::Failed, {}, "the file cannot be opened"};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return {ReadOutcome::Failed, {}, "the file cannot be read"};
    return {ReadOutcome::Read, std::move(buffer).str(), {}};
}

// Every failure gives the same answer as a stored null: no auto-revoke. A negative number, a
// fraction or a string is not an unsigned number and so also reads as off; 24 reads as 24 hours.
std::optional<std::uint32_t> read_prefs(fs::path const& prefs_path) {
    auto file = read_bounded(prefs_path);
    if (file.outcome != ReadOutcome::Read) return std::nullopt;
    auto value = json::parse(file.text, {.repeated_keys = json::RepeatedKeys::Refused});
    if (!value || !value->is_object()) return std::nullopt;
    auto it = value->find("auto_revoke_hours");
    if (it == value->end() || !it->is_number_unsigned()) return std::nullopt;
    auto const hours = it->get<std::uint64_t>();
    // Beyond the 32-bit setting counts as off, as a value that cannot be kept.
    if (hours == 0 || hours > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(hours);
}

// The legacy form without permissions: operators and admins had every permission.
void supply_permissions(Json& element) {
    // A permissions key that is present wins over the role, whatever its value, so a device with
    // role "admin" and narrowed permissions does not regain the full set. Without the key, any
    // role but the two below, or no role, gets the default permissions.
    if (!element.is_object() || element.contains(PERMISSIONS_KEY)) return;
    bool const controls = [&] {
        auto role = element.find("role");
        if (role == element.end() || !role->is_string()) return false;
        auto const text = role->get<std::string>();
        return text == "operator" || text == "admin";
    }();
    element[PERMISSIONS_KEY] = json::to_value(controls ? RemotePermissions::all() : RemotePermissions{});
}

// Renames the list to a free name and answers that name. With now_secs 1000 the first choice ends
// in ".bad-1000", then ".bad-1000-2", ".bad-1000-3" and so on. The search matters because rename
// would replace an earlier copy made in the same second.
Result<fs::path> set_aside(fs::path const& devices_path, std::uint64_t now_secs) {
    auto target = devices_path;
    target += ".bad-" + std::to_string(now_secs);
    std::error_code error;
    for (int attempt = 2; fs::exists(target, error); ++attempt) {
        target = devices_path;
        target += ".bad-" + std::to_string(now_secs) + "-" + std::to_string(attempt);
    }
    fs::rename(devices_path, target, error);
    if (error) return Error::io(error.message());
    return target;
}

void tell(LoadedRemoteFiles& loaded, std::string notice) {
    append_app_log(notice);
    loaded.notices.push_back(std::move(notice));
}

}  // namespace

LoadedRemoteFiles load_remote_files(fs::path const& devices_path, fs::path const& prefs_path,
                                    std::uint64_t now_secs) {
    LoadedRemoteFiles loaded;
    // A folder that cannot be made is logged; the reads below then find no file.
    if (auto made = ensure_private_folder(devices_path); !made) append_app_log(made.error().message);
    // Saves cut short by a crash leave token hashes in temporary siblings.
    remove_stale_temporaries(devices_path);
    remove_stale_temporaries(prefs_path);
    // Read before the device list, so the setting is returned on each of the early exits below.
    loaded.auto_revoke_hours = read_prefs(prefs_path);

    auto file = read_bounded(devices_path);
    if (file.outcome == ReadOutcome::Missing) return loaded;

    // Answers the new path, or nothing when the rename failed. In that case it has already told
    // the operator and set the blocked flag, so callers add their own notice only when they get a
    // path.
    auto keep_aside = [&](std::string const& reason) {
        auto kept = set_aside(devices_path, now_secs);
        if (!kept) {
            loaded.devices_file_blocked = true;
            tell(loaded, remote_errors::devices_file_not_set_aside(reason + "; " + kept.error().message));
            return std::optional<fs::path>{};
        }
        return std::optional<fs::path>{*kept};
    };

    if (file.outcome == ReadOutcome::Failed) {
        if (auto kept = keep_aside(file.reason))
            tell(loaded,
                 remote_errors::devices_file_unreadable_set_aside(kept->filename().string(), file.reason));
        return loaded;
    }
    auto value = json::parse(
        file.text, {.max_bytes = MAX_REMOTE_FILE_BYTES, .repeated_keys = json::RepeatedKeys::Refused});
    std::string reason;
    if (!value)
        reason = value.error().message;
    else if (!value->is_array())
        reason = "the list is not a JSON array";
    if (!reason.empty()) {
        if (auto kept = keep_aside(reason))
            tell(loaded, remote_errors::devices_file_unreadable_set_aside(kept->filename().string(), reason));
        return loaded;
    }

    std::size_t skipped = 0;
    auto& elements = value->get_ref<Json::array_t&>();
    for (std::size_t index = 0; index < elements.size(); ++index) {
        // Must come before the conversion, so that a legacy record is converted with its
        // permissions filled in.
        supply_permissions(elements[index]);
        auto device = json::from_value<StoredDevice>(elements[index]);
        Result<void> checked = device ? check_stored_device(*device) : Result<void>(device.error());
        if (!checked) {
            // One bad record costs only itself. Its zero-based position in the file goes to the
            // log, and the count goes into a single notice after the loop.
            ++skipped;
            append_app_log(remote_errors::device_record_skipped(index, checked.error().message));
            continue;
        }
        loaded.devices.push_back(std::move(*device));
    }
    // The good records are already in memory. Moving the whole file away keeps the left-out ones
    // on disk, where the next save would otherwise have replaced them.
    if (skipped > 0) {
        if (auto kept = keep_aside("records left out"))
            tell(loaded, remote_errors::devices_file_records_skipped(kept->filename().string(), skipped));
    }
    return loaded;
}

std::string remote_devices_text(std::vector<StoredDevice> const& devices) {
    return json::to_compact(devices);
}

Result<void> save_remote_devices_file(fs::path const& devices_path,
                                      std::vector<StoredDevice> const& devices) {
    // The folder is made first, since the atomic write needs an existing folder; a failure here is
    // returned before anything is written.
    TRY(ensure_private_folder(devices_path));
    return write_file_atomically(devices_path, remote_devices_text(devices), {.mode = 0600});
}

Result<void> save_remote_prefs_file(fs::path const& prefs_path,
                                    std::optional<std::uint32_t> auto_revoke_hours) {
    TRY(ensure_private_folder(prefs_path));
    return write_file_atomically(prefs_path, json::to_compact(RemotePrefs{auto_revoke_hours}),
                                 {.mode = 0600});
}

}  // namespace qv
