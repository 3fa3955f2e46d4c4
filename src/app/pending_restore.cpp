// apply_pending_restore: the journal of the header, step by step. Renames only, so
// every step stays within the data folder's file system and takes the same time
// whatever the size of the media.
#include "app/pending_restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/atomic_file.hpp"
#include "base/file_descriptor.hpp"
#include "base/system_error_text.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view SWAP_JOURNAL_FILE = "restore_swap.json";

// A folder, not a file: creating it is one step that leaves nothing half made.
constexpr std::string_view PRESERVED_MARK = ".preserved";

struct SwapJournal {
    std::string pre_restore_dir;
    std::string staging_dir;  // for tidying once the marker is gone
};

json::TypeOps const& json_ops(json::Tag<SwapJournal>) {
    static json::TypeOps const ops = json::record<SwapJournal>(
        "SwapJournal", {
                           json::field("pre_restore_dir", &SwapJournal::pre_restore_dir),
                           json::field("staging_dir", &SwapJournal::staging_dir).or_default(std::string()),
                       });
    return ops;
}

bool entry_exists(fs::path const& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool single_name(std::string_view name) {
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A staged folder name must stay a single name inside restore-staging.
bool valid_staging_name(std::string_view name) {
    return name.size() >= 8 && name.starts_with("restore-") && single_name(name);
}

// A keep folder's name: one name beginning "pre-restore-".
bool valid_keep_name(std::string_view name) { return name.starts_with("pre-restore-") && single_name(name); }

// The marker is a one-line object; anything far larger is not one.
constexpr std::uintmax_t MAX_MARKER_BYTES = 64 * 1024;

Result<std::string> read_text(fs::path const& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    if (error) return Error::io(error.message());
    if (size > MAX_MARKER_BYTES)
        return Error::invalid("Invalid pending restore marker: the file is too large");
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error::io(system_error_text(errno));
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return Error::io(system_error_text(errno));
    return content.str();
}

std::string interrupted_restore_not_undone(fs::path const& keep) {
    return "A restore interrupted at the last start could not be undone; the previous data is in \"" +
           keep.string() + "\".";
}

std::string restore_not_undone(fs::path const& keep) {
    return "The restore could not be undone; the previous data is in \"" + keep.string() +
           "\". Quorvane will carry the restore on at the next start.";
}

std::string journal_unreadable(fs::path const& journal, std::string const& reason) {
    return "The record of a restore interrupted at the last start, \"" + journal.string() +
           "\", cannot be read (" + reason + "); the data folder was left as it is.";
}

void sync_folder(fs::path const& folder) {
    if (auto directory = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY)) ::fsync(directory.get());
}

// Every change to the disk, each durable before it answers. Each answers 0 or the errno.
class SwapSteps {
public:
    explicit SwapSteps(RestoreStepHook const& hook) : m_hook(hook) {}

    // Never replaces: an entry already at `to` is not ours to lose.
    int rename(fs::path const& from, fs::path const& to) {
        if (int injected = before("rename")) return injected;
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL) return errno;
            // A file system without the flag: the apply is the only writer here.
            if (entry_exists(to)) return EEXIST;
            if (::rename(from.c_str(), to.c_str()) != 0) return errno;
        }
        sync_folder(from.parent_path());
        if (to.parent_path() != from.parent_path()) sync_folder(to.parent_path());
        return 0;
    }

    int make_folder(fs::path const& path) {
        if (int injected = before("mkdir")) return injected;
        if (::mkdir(path.c_str(), 0755) != 0) return errno;
        sync_folder(path.parent_path());
        return 0;
    }

    // A file or an empty folder.
    int remove(fs::path const& path) {
        if (int injected = before("unlink")) return injected;
        if (std::remove(path.c_str()) != 0) return errno;
        sync_folder(path.parent_path());
        return 0;
    }

    int remove_tree(fs::path const& path) {
        if (int injected = before("unlink")) return injected;
        std::error_code error;
        fs::remove_all(path, error);
        if (error) return error.value();
        sync_folder(path.parent_path());
        return 0;
    }

    Result<void> write(fs::path const& path, std::string const& text) {
        if (int injected = before("write")) return Error::io(system_error_text(injected));
        return write_file_atomically(path, text);
    }

private:
    int before(std::string_view operation) { return m_hook ? m_hook(operation) : 0; }

    RestoreStepHook const& m_hook;
};

struct Swap {
    fs::path data;
    fs::path staged;
    fs::path keep;
    fs::path marker;
    fs::path journal;
    SwapSteps& steps;

    fs::path mark() const { return keep / PRESERVED_MARK; }
};

// Preserving -> Restoring.
Result<void> preserve(Swap const& swap) {
    if (entry_exists(swap.mark())) return {};
    if (!entry_exists(swap.keep)) {
        if (int error = swap.steps.make_folder(swap.keep)) return Error::io(system_error_text(error));
    }
    for (auto entry : RESTORE_ENTRIES) {
        if (!entry_exists(swap.data / entry)) continue;
        if (int error = swap.steps.rename(swap.data / entry, swap.keep / entry)) {
            return Error::io("Could not preserve " + std::string(entry) + ": " + system_error_text(error));
        }
    }
    if (int error = swap.steps.make_folder(swap.mark())) return Error::io(system_error_text(error));
    return {};
}

// Restoring -> Committed.
Result<void> restore_and_commit(Swap const& swap) {
    for (std::size_t index = 0; index < STAGED_RESTORE_ENTRIES; ++index) {
        auto entry = RESTORE_ENTRIES[index];
        if (!entry_exists(swap.staged / entry)) continue;
        if (int error = swap.steps.rename(swap.staged / entry, swap.data / entry)) {
            return Error::io("Could not restore " + std::string(entry) + ": " + system_error_text(error));
        }
    }
    if (int error = swap.steps.remove(swap.marker)) return Error::io(system_error_text(error));
    return {};
}

Result<void> swap_in(Swap const& swap) {
    // Before the mark nothing staged has moved, so the staged database must be there.
    std::error_code error;
    if (!entry_exists(swap.mark()) && !fs::is_regular_file(swap.staged / "quorvane_data.db", error)) {
        return Error::not_found("Pending restore database is missing");
    }
    TRY(preserve(swap));
    return restore_and_commit(swap);
}

// Back to Staged, stopping at the first step that fails: what is on disk is then
// still a state of the journal, and the journal stays for the next start.
bool undo(Swap const& swap) {
    if (entry_exists(swap.mark())) {
        for (std::size_t index = STAGED_RESTORE_ENTRIES; index-- > 0;) {
            auto entry = RESTORE_ENTRIES[index];
            if (!entry_exists(swap.data / entry)) continue;
            if (swap.steps.rename(swap.data / entry, swap.staged / entry) != 0) return false;
        }
        if (swap.steps.remove(swap.mark()) != 0) return false;
    }
    for (auto it = RESTORE_ENTRIES.rbegin(); it != RESTORE_ENTRIES.rend(); ++it) {
        if (!entry_exists(swap.keep / *it)) continue;
        if (swap.steps.rename(swap.keep / *it, swap.data / *it) != 0) return false;
    }
    if (entry_exists(swap.keep) && swap.steps.remove(swap.keep) != 0) return false;
    swap.steps.remove(swap.journal);
    return true;
}

// Committed -> nothing left: the journal goes last, and only once the rest has.
void tidy(fs::path const& data_dir, SwapJournal const& journal, SwapSteps& steps) {
    auto const journal_path = data_dir / SWAP_JOURNAL_FILE;
    bool tidied = true;
    if (valid_keep_name(journal.pre_restore_dir)) {
        auto const mark = data_dir / journal.pre_restore_dir / PRESERVED_MARK;
        if (entry_exists(mark)) tidied = steps.remove(mark) == 0;
    }
    if (valid_staging_name(journal.staging_dir)) {
        auto const staged = data_dir / RESTORE_STAGING_DIR / journal.staging_dir;
        if (tidied && entry_exists(staged)) tidied = steps.remove_tree(staged) == 0;
        // The staging folder goes with its last staged copy; one that still holds another
        // staging (an abandoned one) is left as it is.
        std::error_code ignored;
        if (tidied) fs::remove(data_dir / RESTORE_STAGING_DIR, ignored);
    }
    if (tidied) steps.remove(journal_path);
}

// The journal when there is one; an unreadable one is an error.
Result<std::optional<SwapJournal>> read_journal(fs::path const& path) {
    if (!entry_exists(path)) return std::optional<SwapJournal>();
    auto text = read_text(path);
    if (!text) return Error::io(journal_unreadable(path, text.error().message));
    auto journal = json::from_text<SwapJournal>(*text);
    if (!journal) return Error::invalid(journal_unreadable(path, journal.error().message));
    if (!valid_keep_name(journal->pre_restore_dir))
        return Error::invalid(journal_unreadable(path, "it names no pre-restore folder"));
    return std::optional<SwapJournal>(std::move(journal).value());
}

}  // namespace

std::string pending_restore_failed_notice(std::string_view message) {
    return "The backup chosen for restore could not be applied (" + std::string(message) +
           "). Quorvane started with your previous data and will try the restore again at the next start.";
}

Result<std::optional<fs::path>> apply_pending_restore(fs::path const& data_dir, RestoreStepHook const& hook) {
    SwapSteps steps(hook);
    auto const marker_path = data_dir / RESTORE_PENDING_FILE;
    auto const journal_path = data_dir / SWAP_JOURNAL_FILE;
    // A journal write cut short leaves its temporary file and no journal.
    remove_stale_temporaries(journal_path);

    std::error_code error;
    if (!fs::is_regular_file(marker_path, error)) {
        // A journal without its marker: the swap had committed when the start ended.
        if (auto journal = read_journal(journal_path); journal && *journal) {
            tidy(data_dir, **journal, steps);
        } else if (!journal) {
            steps.remove(journal_path);
        }
        return std::optional<fs::path>();
    }

    auto const text = TRY(read_text(marker_path));
    auto marker = json::from_text<PendingRestore>(text);
    if (!marker) return Error::invalid("Invalid pending restore marker: " + marker.error().message);
    if (!valid_staging_name(marker->staging_dir)) return Error::invalid("Invalid pending restore directory");
    auto const staged = data_dir / RESTORE_STAGING_DIR / marker->staging_dir;

    auto journal = TRY(read_journal(journal_path));
    bool const resumed = journal.has_value();
    if (!journal) {
        if (!fs::is_regular_file(staged / "quorvane_data.db", error)) {
            return Error::not_found("Pending restore database is missing");
        }
        journal = SwapJournal{
            .pre_restore_dir = "pre-restore-" + std::to_string(unix_now_secs()) + "-" + new_uuid_v4(),
            .staging_dir = marker->staging_dir,
        };
        TRY(steps.write(journal_path, json::to_pretty(*journal)));
    }

    Swap const swap{
        .data = data_dir,
        .staged = staged,
        .keep = data_dir / journal->pre_restore_dir,
        .marker = marker_path,
        .journal = journal_path,
        .steps = steps,
    };
    if (auto swapped = swap_in(swap); !swapped) {
        if (!undo(swap)) {
            return Error::io(resumed ? interrupted_restore_not_undone(swap.keep)
                                     : restore_not_undone(swap.keep));
        }
        return std::move(swapped).error();
    }
    tidy(data_dir, SwapJournal{journal->pre_restore_dir, marker->staging_dir}, steps);
    return std::optional<fs::path>(swap.keep);
}

}  // namespace qv
