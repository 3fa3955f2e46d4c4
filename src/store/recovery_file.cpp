// recovery.json: atomic saves, strict loads, forgiving active-service look-up.
#include "store/recovery_file.hpp"

#include <cmath>
#include <mutex>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/utf8.hpp"
#include "events/app_log.hpp"
#include "store/file_text.hpp"
#include "store/store_errors.hpp"

namespace qv {
namespace {

// Two saves at once would otherwise race to the same rename target; the later
// caller must win whole.
std::mutex& recovery_save_mutex() {
    // Constructed on first use and shared by saving, clearing and the start-up clean-up, so none
    // of the three touches the file or its temporaries while another does.
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// Walks the value depth first and stops at the first infinity or NaN. Integers, strings, booleans,
// null and empty containers fall through to true.
bool holds_only_finite_numbers(Json const& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_array() || value.is_object()) {
        for (auto const& member : value) {
            if (!holds_only_finite_numbers(member)) return false;
        }
    }
    return true;
}

Result<void> save_recovery(std::filesystem::path const& data_dir, Json const& data) {
    // Checked before anything is written, because JSON has no notation for infinity or NaN.
    if (!holds_only_finite_numbers(data)) {
        return Error::invalid(store_errors::non_finite_number("crash-recovery data"));
    }
    auto text = json::write_pretty(data);
    auto target = data_dir / RECOVERY_FILE;
    // The text is complete by now, so the lock spans the file write alone.
    std::lock_guard lock(recovery_save_mutex());
    auto written = write_file_atomically(target, text);
    if (!written) return Error::io(store_errors::recovery_not_saved(target, written.error().message));
    return {};
}

Result<Json> load_recovery(std::filesystem::path const& data_dir) {
    auto target = data_dir / RECOVERY_FILE;
    std::error_code status_error;
    auto status = std::filesystem::status(target, status_error);
    // A failed status query also counts as no file; read errors are reported just for a file that
    // was seen to exist.
    if (status_error || !std::filesystem::exists(status)) return Json(nullptr);
    auto bytes = read_file_bytes(target);
    if (!bytes) return Error::io(store_errors::recovery_not_read(target, bytes.error().message));
    if (!utf8::is_valid(*bytes)) return Error::io(store_errors::recovery_not_utf8(target));
    return json::parse(*bytes);
}

Result<void> clear_recovery(std::filesystem::path const& data_dir) {
    auto target = data_dir / RECOVERY_FILE;
    std::lock_guard lock(recovery_save_mutex());
    std::error_code status_error;
    // The link itself is examined, not its target, so a dangling link still counts as present and
    // is removed.
    auto status = std::filesystem::symlink_status(target, status_error);
    if (status_error || !std::filesystem::exists(status)) return {};
    std::error_code remove_error;
    std::filesystem::remove(target, remove_error);
    if (remove_error) return Error::io(store_errors::recovery_not_cleared(target, remove_error.message()));
    return {};
}

void remove_stale_recovery_temporaries(std::filesystem::path const& data_dir) {
    // Without the lock this could delete the temporary of a save in progress.
    std::lock_guard lock(recovery_save_mutex());
    if (auto removed = remove_stale_temporaries(data_dir / RECOVERY_FILE); removed > 0) {
        append_app_log(store_errors::stale_recovery_temporaries_removed(removed));
    }
}

// Takes no lock: a save replaces the file by rename, so the read meets one complete version.
std::optional<std::string> read_active_service_id(std::filesystem::path const& data_dir) {
    auto bytes = read_file_bytes(data_dir / RECOVERY_FILE);
    if (!bytes || !utf8::is_valid(*bytes)) return std::nullopt;
    auto value = json::parse(*bytes);
    if (!value || !value->is_object()) return std::nullopt;
    auto member = value->find("activeServiceId");
    if (member == value->end() || !member->is_string()) return std::nullopt;
    return member->get<std::string>();
}

}  // namespace qv
