// apply_pending_restore: preserve, restore, delete the marker, remove the staged
// folder. Renames only, so every step stays within the data folder's file system.
#include "app/pending_restore.hpp"

#include <fstream>
#include <sstream>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"

namespace qv {

namespace {

namespace fs = std::filesystem;

// restore_swap.json: written before the swap moves anything, removed once it has
// committed or been undone. Found at a start while the marker is still there, it
// means the previous start ended mid-swap.
constexpr std::string_view SWAP_JOURNAL_FILE = "restore_swap.json";

struct SwapJournal {
    std::string pre_restore_dir;
};

json::TypeOps const& json_ops(json::Tag<SwapJournal>) {
    static json::TypeOps const ops = json::record<SwapJournal>(
        "SwapJournal", {json::field("pre_restore_dir", &SwapJournal::pre_restore_dir)});
    return ops;
}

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
    if (size > MAX_MARKER_BYTES)
        return Error::invalid("Invalid pending restore marker: the file is too large");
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

std::string interrupted_restore_not_undone(fs::path const& keep) {
    return "A restore interrupted at the last start could not be undone; the previous data is in \"" +
           keep.string() + "\".";
}

// A keep folder's name: one name beginning "pre-restore-".
bool valid_keep_name(std::string_view name) {
    return name.starts_with("pre-restore-") && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Written into the keep folder once every current entry is in it: from then on an
// entry in the data folder that the staging folder lacks came from the staging folder.
constexpr std::string_view PRESERVED_MARK = ".preserved";

// Puts back what an interrupted swap moved: the staged entries into the staging
// folder (only once preserving had finished), then the kept entries into the data
// folder. Nothing happens without a journal. The journal goes only once the keep
// folder is empty, so a start that cannot finish the undo leaves it for the next.
Result<void> undo_interrupted_swap(fs::path const& data_dir, fs::path const& staged,
                                   fs::path const& journal_path) {
    std::error_code error;
    if (!fs::is_regular_file(journal_path, error)) return {};
    auto text = read_text(journal_path);
    auto journal = text ? json::from_text<SwapJournal>(*text) : Result<SwapJournal>(text.error());
    std::error_code ignored;
    if (journal && valid_keep_name(journal->pre_restore_dir)) {
        auto const keep = data_dir / journal->pre_restore_dir;
        if (fs::is_directory(keep, error)) {
            if (entry_exists(keep / PRESERVED_MARK)) {
                for (auto it = RESTORE_ENTRIES.rbegin(); it != RESTORE_ENTRIES.rend(); ++it) {
                    if (entry_exists(data_dir / *it) && !entry_exists(staged / *it)) {
                        fs::rename(data_dir / *it, staged / *it, ignored);
                    }
                }
            }
            for (auto it = RESTORE_ENTRIES.rbegin(); it != RESTORE_ENTRIES.rend(); ++it) {
                if (entry_exists(keep / *it) && !entry_exists(data_dir / *it)) {
                    fs::rename(keep / *it, data_dir / *it, ignored);
                }
            }
            fs::remove(keep / PRESERVED_MARK, ignored);
            remove_if_empty(keep);
            if (entry_exists(keep)) return Error::io(interrupted_restore_not_undone(keep));
        }
    }
    fs::remove(journal_path, ignored);
    return {};
}

}  // namespace

std::string pending_restore_failed_notice(std::string_view message) {
    return "The backup chosen for restore could not be applied (" + std::string(message) +
           "). Quorvane started with your previous data and will try the restore again at the next start.";
}

Result<std::optional<fs::path>> apply_pending_restore(fs::path const& data_dir) {
    auto const marker_path = data_dir / RESTORE_PENDING_FILE;
    std::error_code error;
    if (!fs::is_regular_file(marker_path, error)) {
        // A journal without its marker: the swap had committed when the start ended.
        std::error_code ignored;
        fs::remove(data_dir / SWAP_JOURNAL_FILE, ignored);
        return std::optional<fs::path>();
    }

    auto const text = TRY(read_text(marker_path));
    auto marker = json::from_text<PendingRestore>(text);
    if (!marker) return Error::invalid("Invalid pending restore marker: " + marker.error().message);
    if (!valid_staging_name(marker->staging_dir)) return Error::invalid("Invalid pending restore directory");

    auto const staged = data_dir / RESTORE_STAGING_DIR / marker->staging_dir;
    auto const journal_path = data_dir / SWAP_JOURNAL_FILE;
    TRY(undo_interrupted_swap(data_dir, staged, journal_path));
    if (!fs::is_regular_file(staged / "quorvane_data.db", error)) {
        return Error::not_found("Pending restore database is missing");
    }

    auto const keep_name = "pre-restore-" + std::to_string(unix_now_secs()) + "-" + new_uuid_v4();
    auto const keep = data_dir / keep_name;
    if (!fs::create_directory(keep, error) || error) {
        return Error::io(error ? error.message() : std::string("the folder already exists"));
    }
    if (auto noted = write_file_atomically(journal_path, json::to_pretty(SwapJournal{keep_name})); !noted) {
        remove_if_empty(keep);
        return std::move(noted).error();
    }

    std::vector<std::pair<fs::path, fs::path>> preserved;
    auto undo_preserve = [&] {
        std::error_code ignored;
        fs::remove(keep / PRESERVED_MARK, ignored);
        move_back(preserved);
        remove_if_empty(keep);
        fs::remove(journal_path, ignored);
    };
    for (auto entry : RESTORE_ENTRIES) {
        auto from = data_dir / entry;
        if (!entry_exists(from)) continue;
        auto to = keep / entry;
        fs::rename(from, to, error);
        if (error) {
            undo_preserve();
            return Error::io("Could not preserve " + std::string(entry) + ": " + error.message());
        }
        preserved.emplace_back(std::move(from), std::move(to));
    }
    if (auto noted = write_file_atomically(keep / PRESERVED_MARK, ""); !noted) {
        undo_preserve();
        return std::move(noted).error();
    }

    std::vector<std::pair<fs::path, fs::path>> restored;
    for (auto entry : RESTORE_ENTRIES) {
        auto from = staged / entry;
        if (!entry_exists(from)) continue;
        auto to = data_dir / entry;
        fs::rename(from, to, error);
        if (error) {
            move_back(restored);
            undo_preserve();
            return Error::io("Could not restore " + std::string(entry) + ": " + error.message());
        }
        restored.emplace_back(std::move(from), std::move(to));
    }

    // Removing the marker is the commit point: until it is gone the restore has not
    // happened, so a failure here puts everything back and the next start tries again.
    fs::remove(marker_path, error);
    if (error) {
        move_back(restored);
        undo_preserve();
        return Error::io(error.message());
    }
    std::error_code ignored;
    fs::remove(journal_path, ignored);
    fs::remove(keep / PRESERVED_MARK, ignored);
    fs::remove_all(staged, ignored);
    return std::optional<fs::path>(keep);
}

}  // namespace qv
