// apply_pending_restore: preserve, restore, delete the marker, remove the staged
// folder. Renames only, so every step stays within the data folder's file system.
#include "main/pending_restore.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"

namespace qv {

namespace {

namespace fs = std::filesystem;

bool entry_exists(fs::path const& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// A staged folder name must stay a single name inside restore-staging.
bool valid_staging_name(std::string_view name) {
    return name.size() >= 8 && name.starts_with("restore-") && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// The marker is a one-line object; anything far larger is not one.
constexpr std::uintmax_t MAX_MARKER_BYTES = 64 * 1024;

Result<std::string> read_text(fs::path const& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error) return Error::io(error.message());
    if (size > MAX_MARKER_BYTES) return Error::invalid("Invalid pending restore marker: the file is too large");
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error::io(std::error_code(errno, std::generic_category()).message());
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return Error::io(std::error_code(errno, std::generic_category()).message());
    return content.str();
}

// Moves each (from, to) pair back, last first; failures are ignored.
void move_back(std::vector<std::pair<fs::path, fs::path>> const& moves) {
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        std::error_code ignored;
        fs::rename(it->second, it->first, ignored);
    }
}

void remove_if_empty(fs::path const& folder) {
    std::error_code ignored;
    if (fs::is_empty(folder, ignored)) fs::remove(folder, ignored);
}

}  // namespace

std::string pending_restore_failed_notice(std::string_view message) {
    return "The backup chosen for restore could not be applied (" + std::string(message) +
           "). Quorvane started with your previous data and will try the restore again at the next start.";
}

Result<std::optional<fs::path>> apply_pending_restore(fs::path const& data_dir) {
    auto const marker_path = data_dir / RESTORE_PENDING_FILE;
    std::error_code error;
    if (!fs::is_regular_file(marker_path, error)) return std::optional<fs::path>();

    auto const text = TRY(read_text(marker_path));
    auto marker = json::from_text<PendingRestore>(text);
    if (!marker) return Error::invalid("Invalid pending restore marker: " + marker.error().message);
    if (!valid_staging_name(marker->staging_dir)) return Error::invalid("Invalid pending restore directory");

    auto const staged = data_dir / RESTORE_STAGING_DIR / marker->staging_dir;
    if (!fs::is_regular_file(staged / "quorvane_data.db", error)) {
        return Error::not_found("Pending restore database is missing");
    }

    auto const keep = data_dir / ("pre-restore-" + std::to_string(unix_now_secs()) + "-" + new_uuid_v4());
    if (!fs::create_directory(keep, error) || error) {
        return Error::io(error ? error.message() : std::string("the folder already exists"));
    }

    std::vector<std::pair<fs::path, fs::path>> preserved;
    for (auto entry : RESTORE_ENTRIES) {
        auto from = data_dir / entry;
        if (!entry_exists(from)) continue;
        auto to = keep / entry;
        fs::rename(from, to, error);
        if (error) {
            move_back(preserved);
            remove_if_empty(keep);
            return Error::io("Could not preserve " + std::string(entry) + ": " + error.message());
        }
        preserved.emplace_back(std::move(from), std::move(to));
    }

    std::vector<std::pair<fs::path, fs::path>> restored;
    for (auto entry : RESTORE_ENTRIES) {
        auto from = staged / entry;
        if (!entry_exists(from)) continue;
        auto to = data_dir / entry;
        fs::rename(from, to, error);
        if (error) {
            move_back(restored);
            move_back(preserved);
            remove_if_empty(keep);
            return Error::io("Could not restore " + std::string(entry) + ": " + error.message());
        }
        restored.emplace_back(std::move(from), std::move(to));
    }

    // Removing the marker is the commit point: until it is gone the restore has not
    // happened, so a failure here puts everything back and the next start tries again.
    fs::remove(marker_path, error);
    if (error) {
        move_back(restored);
        move_back(preserved);
        remove_if_empty(keep);
        return Error::io(error.message());
    }
    std::error_code ignored;
    fs::remove_all(staged, ignored);
    return std::optional<fs::path>(keep);
}

}  // namespace qv
