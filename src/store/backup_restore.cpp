// Checking and unpacking a backup archive into the staging area.
#include "store/backup_restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/uuid.hpp"
#include "store/backup_database.hpp"
#include "store/backup_errors.hpp"
#include "store/backup_manifest.hpp"
#include "store/backup_zip.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<PendingRestore>) {
    static json::TypeOps const ops = json::record<PendingRestore>(
        "PendingRestore", {
                              json::field("staging_dir", &PendingRestore::staging_dir),
                          });
    return ops;
}

namespace fs = std::filesystem;

namespace {

struct PlannedEntry {
    std::uint64_t index = 0;
    std::string stored_name;
    std::vector<std::string> components;  // after "data"
    bool is_folder = false;
    std::uint64_t size = 0;
    mode_t mode = 0644;
};

// The permissions a file is restored with: those the archive recorded for a Unix
// regular file, always readable and writable by the owner, never more than 0644
// (no execution, no writing by others); 0644 for anything else.
mode_t restored_mode(zip_t* archive, std::uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return 0644;
    auto const unix_mode = static_cast<mode_t>(attributes >> 16);
    if (system != ZIP_OPSYS_UNIX || (unix_mode & S_IFMT) != S_IFREG) return 0644;
    return (unix_mode & 0644) | 0600;
}

// The name's components by the rules a path would be read with: "\" counts as a
// separator, a leading root or "." and any ".." make the name unsafe, empty and
// later "." pieces are dropped.
Result<std::vector<std::string>> entry_components(std::string_view stored_name) {
    std::string name(stored_name);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.starts_with('/')) return Error::invalid(backup_errors::unsafe_entry(stored_name));
    std::vector<std::string> components;
    std::size_t start = 0;
    bool first = true;
    while (start <= name.size()) {
        auto end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string piece = name.substr(start, end - start);
        start = end + 1;
        if (piece == "..") return Error::invalid(backup_errors::unsafe_entry(stored_name));
        if (piece == "." && first) return Error::invalid(backup_errors::unsafe_entry(stored_name));
        if (piece.empty() || piece == ".") continue;
        first = false;
        components.push_back(std::move(piece));
    }
    return components;
}

Result<PlannedEntry> plan_entry(zip_t* archive, std::uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
        return Error::invalid(zip_error_text(archive));
    }
    PlannedEntry entry{.index = index, .stored_name = stat.name};
    auto components = TRY(entry_components(entry.stored_name));
    if (components.empty() || components.front() != "data") {
        return Error::invalid(backup_errors::unexpected_entry(entry.stored_name));
    }
    if (components.size() < 2 || std::find(BACKUP_DATA_ITEMS.begin(), BACKUP_DATA_ITEMS.end(),
                                           components[1]) == BACKUP_DATA_ITEMS.end()) {
        return Error::invalid(backup_errors::unsupported_entry(entry.stored_name));
    }
    components.erase(components.begin());
    entry.components = std::move(components);
    entry.is_folder = entry.stored_name.ends_with('/') || entry.stored_name.ends_with('\\');
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    entry.mode = restored_mode(archive, index);
    return entry;
}

// Every entry's name and size, before anything is written.
Result<std::vector<PlannedEntry>> plan_extraction(zip_t* archive, fs::path const& data_dir,
                                                  RestoreLimits const& limits) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return Error::invalid(zip_error_text(archive));
    if (static_cast<std::uint64_t>(count) > limits.max_entries) {
        return Error::invalid(
            backup_errors::too_many_entries(static_cast<std::uint64_t>(count), limits.max_entries));
    }
    std::vector<PlannedEntry> entries;
    std::uint64_t total = 0;
    for (std::uint64_t index = 0; index < static_cast<std::uint64_t>(count); ++index) {
        char const* name = zip_get_name(archive, index, 0);
        if (!name) return Error::invalid(zip_error_text(archive));
        if (std::string_view(name) == BACKUP_MANIFEST_ENTRY) continue;
        auto entry = TRY(plan_entry(archive, index));
        total += entry.size;
        if (total < entry.size || total > limits.max_total_bytes) {
            return Error::invalid(
                backup_errors::too_large(total < entry.size ? UINT64_MAX : total, limits.max_total_bytes));
        }
        entries.push_back(std::move(entry));
    }
    struct statvfs disk {};
    if (::statvfs(data_dir.c_str(), &disk) == 0) {
        std::uint64_t available = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
        if (total + limits.keep_free_bytes > available) {
            return Error::invalid(backup_errors::not_enough_space(total, available));
        }
    }
    return entries;
}

Result<void> extract_file(zip_t* archive, PlannedEntry const& entry, fs::path const& target) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) return Error::io(error.message());
    // The staging folder is new and holds nothing we did not write, but a link
    // must still never be written through.
    auto file = FileDescriptor::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
    if (!file) return Error::io(errno_message(errno));
    // Set exactly: the mode given at creation is narrowed by the umask.
    if (::fchmod(file.get(), entry.mode) != 0) return Error::io(errno_message(errno));
    std::uint64_t written = 0;
    auto copied = stream_entry(archive, entry.index, [&](char const* data, std::size_t size) -> Result<void> {
        written += size;
        // libzip stops at the recorded size; an entry that went on would not match its record.
        if (written > entry.size) return Error::invalid(std::string(backup_errors::INVALID_CHECKSUM));
        while (size > 0) {
            auto done = ::write(file.get(), data, size);
            if (done < 0) {
                if (errno == EINTR) continue;
                return Error::io(errno_message(errno));
            }
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return {};
    });
    if (int closed = file.close(); closed != 0 && copied) copied = Error::io(errno_message(closed));
    if (!copied) return std::move(copied).error();
    return {};
}

Result<void> verify_backup_database(zip_t* archive, std::vector<PlannedEntry> const& entries,
                                    fs::path const& staging) {
    for (auto const& entry : entries) {
        fs::path target = staging;
        for (auto const& component : entry.components) target /= component;
        if (entry.is_folder) {
            std::error_code error;
            fs::create_directories(target, error);
            if (error) return Error::io(error.message());
        } else {
            TRY(extract_file(archive, entry, target));
        }
    }
    // Staged files must be on disk before the marker says they are ready: one flush
    // of the staging folder's file system, not one per file, which costs minutes
    // for an archive of many small files.
    if (auto folder = FileDescriptor::open(staging, O_RDONLY | O_DIRECTORY);
        !folder || ::syncfs(folder.get()) != 0)
        return Error::io(errno_message(errno));
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(staging / BACKUP_DATABASE_FILE, error))) {
        return Error::not_found(std::string(backup_errors::STAGED_DATABASE_MISSING));
    }
    auto checked = check_backup_database(staging / BACKUP_DATABASE_FILE);
    // The copy is a write-ahead-log database, so the check's read-only connection
    // leaves an empty log and index beside it; a restored database starts without.
    for (auto companion : {"quorvane_data.db-wal", "quorvane_data.db-shm"})
        fs::remove(staging / companion, error);
    return checked;
}

// Written through a temporary sibling and linked into place, so a crash never
// leaves half a marker and a marker that appeared meanwhile is never replaced.
Result<void> write_marker(fs::path const& marker, std::string const& text) {
    auto const temporary =
        marker.parent_path() / (std::string(RESTORE_PENDING_FILE) + "." + new_uuid_v4() + ".tmp");
    auto file = FileDescriptor::open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!file) return Error::io(errno_message(errno));
    bool ok = ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
              ::fsync(file.get()) == 0;
    int write_error = errno;
    file.reset();
    if (!ok) {
        ::unlink(temporary.c_str());
        return Error::io(errno_message(write_error));
    }
    int linked = ::link(temporary.c_str(), marker.c_str());
    int link_error = errno;
    ::unlink(temporary.c_str());
    if (linked != 0) {
        if (link_error == EEXIST) return Error::busy(std::string(backup_errors::RESTORE_ALREADY_PENDING));
        return Error::io(errno_message(link_error));
    }
    return {};
}

}  // namespace

Result<std::string> stage_backup_restore(fs::path const& data_dir, std::string const& path,
                                         RestoreLimits const& limits) {
    auto const marker = data_dir / RESTORE_PENDING_FILE;
    std::error_code error;
    if (fs::exists(fs::symlink_status(marker, error))) {
        return Error::busy(std::string(backup_errors::RESTORE_ALREADY_PENDING));
    }
    TRY(validate_backup_path(path, ExistingFile::Required));

    auto opened = open_zip_for_reading(path);
    if (!opened) {
        if (opened.error().kind == ErrorKind::Io) return std::move(opened).error();
        return Error::invalid(backup_errors::invalid_archive(opened.error().message));
    }
    zip_t* archive = opened->get();

    zip_int64_t manifest_index = zip_name_locate(archive, BACKUP_MANIFEST_ENTRY.data(), 0);
    if (manifest_index < 0) return Error::invalid(std::string(backup_errors::MANIFEST_MISSING));
    auto text = TRY(read_entry_text(archive, static_cast<std::uint64_t>(manifest_index), MAX_MANIFEST_BYTES));
    auto manifest = json::from_text<BackupManifest>(text);
    if (!manifest) return Error::invalid(backup_errors::invalid_manifest(manifest.error().message));
    if (manifest->product != BACKUP_PRODUCT)
        return Error::invalid(std::string(backup_errors::NOT_A_QUORVANE_BACKUP));
    if (manifest->schema > BACKUP_SCHEMA) return Error::invalid(std::string(backup_errors::NEWER_BACKUP));

    auto entries = TRY(plan_extraction(archive, data_dir, limits));

    std::string const name = "restore-" + new_uuid_v4();
    auto const staging = data_dir / RESTORE_STAGING_DIR / name;
    fs::create_directories(staging, error);
    if (error) return Error::io(error.message());

    auto staged = verify_backup_database(archive, entries, staging);
    if (staged) staged = write_marker(marker, json::to_pretty(PendingRestore{.staging_dir = name}));
    if (!staged) {
        fs::remove_all(staging, error);
        return std::move(staged).error();
    }
    return name;
}

}  // namespace qv
