// Backup archives with libzip. Entries are added in the archive's order and written
// by zip_close, which compresses them one at a time from their files; libzip adds
// ZIP64 records wherever a size or offset needs them, so media over 4 GiB are kept.
#include "store/backup_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <ctime>
#include <fstream>
#include <system_error>

#include "base/file_descriptor.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "store/backup_errors.hpp"
#include "store/backup_manifest.hpp"
#include "store/backup_restore.hpp"
#include "store/backup_zip.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<BackupCreated>) {
    static json::TypeOps const ops =
        json::record<BackupCreated>("BackupCreated", {
                                                         json::field("path", &BackupCreated::path),
                                                         json::field("files", &BackupCreated::files),
                                                         json::field("verified", &BackupCreated::verified),
                                                         json::field("left_out", &BackupCreated::left_out),
                                                     });
    return ops;
}

namespace fs = std::filesystem;

namespace {

constexpr int ENTRY_COMPRESSION_LEVEL = 6;
constexpr zip_uint32_t ENTRY_UNIX_MODE = 0100644;
// The file names a backup writes while it runs; the uuid is shared by all three.
constexpr std::string_view SNAPSHOT_PREFIX = ".backup-";
constexpr std::string_view SNAPSHOT_SUFFIX = ".db";
constexpr std::string_view PARTIAL_NOTE_SUFFIX = ".partial-at";  // in the data folder: where the partial is
constexpr std::string_view PARTIAL_PREFIX = ".quorvane-backup-";
constexpr std::string_view PARTIAL_SUFFIX = ".partial";
// The manifest is a few hundred bytes; anything far larger is not ours.

// Removes a file when the scope ends unless released.
class RemoveOnExit {
public:
    explicit RemoveOnExit(fs::path path) : m_path(std::move(path)) {}
    ~RemoveOnExit() {
        if (m_path.empty()) return;
        std::error_code ignored;
        fs::remove(m_path, ignored);
    }
    RemoveOnExit(RemoveOnExit const&) = delete;
    RemoveOnExit& operator=(RemoveOnExit const&) = delete;
    void release() { m_path.clear(); }

private:
    fs::path m_path;
};

// The current UTC time in MS-DOS form.
std::pair<zip_uint16_t, zip_uint16_t> dos_time_now() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    int year = std::max(utc.tm_year - 80, 0);
    auto time = static_cast<zip_uint16_t>((utc.tm_hour << 11) | (utc.tm_min << 5) | (utc.tm_sec / 2));
    auto date = static_cast<zip_uint16_t>((year << 9) | ((utc.tm_mon + 1) << 5) | utc.tm_mday);
    return {time, date};
}

std::string entry_name_for(fs::path const& relative) {
    std::string name = "data/" + relative.generic_string();
    for (auto& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

class ArchiveWriter {
public:
    ArchiveWriter(zip_t* archive, fs::path data_dir, fs::path data_real)
        : m_archive(archive), m_data_dir(std::move(data_dir)), m_data_real(std::move(data_real)) {}

    std::uint64_t files() const { return m_files; }
    std::vector<std::string> const& left_out() const { return m_left_out; }

    Result<void> add_buffer(std::string const& name, std::string const& content) {
        zip_source_t* source = zip_source_buffer(m_archive, content.data(), content.size(), 0);
        if (!source) return Error::io(zip_error_text(m_archive));
        return add_source(name, source);
    }

    Result<void> add_file(fs::path const& source_path, std::string const& name) {
        // Opened once now so that a file that cannot be read fails with the
        // system's own text; libzip reads it again when the archive is written.
        auto file = FileDescriptor::open(source_path, O_RDONLY);
        if (!file.valid()) return Error::io(errno_message(errno));
        // The file's own permissions travel with it, so a restore keeps a private
        // file (outputs.json holds stream keys) private.
        struct stat status {};
        zip_uint32_t mode = ENTRY_UNIX_MODE;
        if (::fstat(file.get(), &status) == 0) mode = S_IFREG | (status.st_mode & 0777);
        zip_source_t* source = zip_source_file(m_archive, source_path.c_str(), 0, -1);
        if (!source) return Error::io(zip_error_text(m_archive));
        TRY(add_source(name, source, mode));
        ++m_files;
        return {};
    }

    // Depth first, in listing order. Links are followed only to regular files
    // inside the data folder; a link to a folder is never followed, so a loop of
    // links cannot make the walk endless.
    Result<void> add_folder(fs::path const& folder) {
        std::error_code error;
        auto status = fs::symlink_status(folder, error);
        if (error || !fs::is_directory(status)) return {};
        fs::directory_iterator it(folder, error);
        if (error) return Error::io(error.message());
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error) break;
            auto const path = it->path();
            auto kind = fs::symlink_status(path, error);
            if (error) {
                error.clear();
                continue;
            }
            if (fs::is_directory(kind)) {
                TRY(add_folder(path));
            } else if (fs::is_regular_file(kind)) {
                TRY(add_file(path, entry_name_for(path.lexically_relative(m_data_dir))));
            } else if (auto target = fs::is_symlink(kind) ? linked_file_inside(path) : std::nullopt) {
                TRY(add_file(*target, entry_name_for(path.lexically_relative(m_data_dir))));
            } else {
                // A link out of the data folder or to a folder, a device, a pipe.
                m_left_out.push_back(path.lexically_relative(m_data_dir).generic_string());
            }
        }
        if (error) return Error::io(error.message());
        return {};
    }

    Result<void> add_outputs_file() {
        auto const path = m_data_dir / BACKUP_OUTPUTS_FILE;
        std::error_code error;
        auto kind = fs::symlink_status(path, error);
        if (error || !fs::exists(kind)) return {};
        if (fs::is_regular_file(kind)) return add_file(path, entry_name_for(BACKUP_OUTPUTS_FILE));
        if (auto target = fs::is_symlink(kind) ? linked_file_inside(path) : std::nullopt)
            return add_file(*target, entry_name_for(BACKUP_OUTPUTS_FILE));
        m_left_out.push_back(std::string(BACKUP_OUTPUTS_FILE));
        return {};
    }

private:
    std::optional<fs::path> linked_file_inside(fs::path const& link) const {
        std::error_code error;
        auto target = fs::canonical(link, error);
        if (error || !lies_inside(target, m_data_real)) return std::nullopt;
        if (!fs::is_regular_file(target, error)) return std::nullopt;
        return target;
    }

    Result<void> add_source(std::string const& name, zip_source_t* source,
                            zip_uint32_t mode = ENTRY_UNIX_MODE) {
        zip_int64_t index = zip_file_add(m_archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return Error::io(zip_error_text(m_archive));
        }
        auto entry = static_cast<zip_uint64_t>(index);
        auto [time, date] = dos_time_now();
        if (zip_set_file_compression(m_archive, entry, ZIP_CM_DEFLATE, ENTRY_COMPRESSION_LEVEL) != 0 ||
            zip_file_set_dostime(m_archive, entry, time, date, 0) != 0 ||
            zip_file_set_external_attributes(m_archive, entry, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
            return Error::io(zip_error_text(m_archive));
        }
        return {};
    }

    zip_t* m_archive;
    fs::path m_data_dir;
    fs::path m_data_real;
    std::uint64_t m_files = 0;
    std::vector<std::string> m_left_out;
};

void sync_path(fs::path const& path, int flags) {
    if (auto file = FileDescriptor::open(path, flags)) ::fsync(file.get());
}

struct ArchiveWritten {
    std::uint64_t files = 0;
    std::vector<std::string> left_out;
};

Result<ArchiveWritten> write_archive(fs::path const& archive_path, fs::path const& data_dir,
                                     fs::path const& snapshot) {
    int code = 0;
    zip_t* raw = zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!raw) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Error::io(std::move(text));
    }
    ZipHandle archive(raw);
    std::error_code error;
    auto data_real = fs::weakly_canonical(data_dir, error);
    if (error) data_real = data_dir;
    ArchiveWriter writer(raw, data_dir, data_real);

    // The buffer must live until zip_close has written it.
    std::string const manifest = json::to_pretty(current_backup_manifest());
    TRY(writer.add_buffer(std::string(BACKUP_MANIFEST_ENTRY), manifest));
    TRY(writer.add_file(snapshot, std::string(BACKUP_DATABASE_ENTRY)));
    for (auto folder : BACKUP_FOLDERS) TRY(writer.add_folder(data_dir / folder));
    TRY(writer.add_outputs_file());

    if (zip_close(raw) != 0) return Error::io(zip_error_text(raw));
    archive.release();
    return ArchiveWritten{writer.files(), writer.left_out()};
}

// Notes in the data folder where a backup writes its partial archive, so that a
// start after a kill can remove it (create_backup removes the note itself).
void write_partial_note(fs::path const& note, fs::path const& partial) {
    auto file = FileDescriptor::open(note, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!file) return;
    std::string const text = partial.string();
    [[maybe_unused]] auto written = ::write(file.get(), text.data(), text.size());
}

bool starts_and_ends(std::string_view name, std::string_view prefix, std::string_view suffix) {
    return name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

// The partial archive a note names, with libzip's own temporary siblings
// ("<partial>.XXXXXX"). Only a file named as this backup names its partial is
// removed, whatever the note says.
std::size_t remove_noted_partial(fs::path const& note, std::string_view uuid) {
    constexpr std::uintmax_t MAX_NOTE_BYTES = 4096;
    std::error_code error;
    if (fs::file_size(note, error) > MAX_NOTE_BYTES || error) return 0;
    std::ifstream stream(note, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    fs::path const partial(text);
    auto const expected = std::string(PARTIAL_PREFIX) + std::string(uuid) + std::string(PARTIAL_SUFFIX);
    if (!partial.is_absolute() || partial.filename() != expected) return 0;
    std::size_t removed = 0;
    fs::directory_iterator entries(partial.parent_path(), error);
    if (error) return 0;
    for (auto const& entry : entries) {
        auto const name = entry.path().filename().string();
        if (name != expected && !name.starts_with(expected + ".")) continue;
        if (fs::remove(entry.path(), error)) ++removed;
    }
    return removed;
}

}  // namespace

Result<BackupCreated> create_backup(Database& db, fs::path const& data_dir, std::string const& path,
                                    BackupOptions const& options) {
    TRY(validate_backup_path(path, ExistingFile::NotRequired));
    fs::path const target(path);
    if (lies_inside(target, data_dir)) return Error::invalid(std::string(backup_errors::INSIDE_DATA_FOLDER));
    // Resolved once, and written only through the resolved path: a linked folder on
    // the way must not lead into the data folder, where the next backup would
    // archive this one.
    std::error_code error;
    auto const real_data = fs::weakly_canonical(data_dir, error);
    if (error) return Error::io(error.message());
    auto const real_target = fs::weakly_canonical(target, error);
    if (error) return Error::io(error.message());
    if (lies_inside(real_target, real_data))
        return Error::invalid(std::string(backup_errors::INSIDE_DATA_FOLDER));

    fs::create_directories(real_target.parent_path(), error);
    if (error) return Error::io(error.message());

    auto const uuid = new_uuid_v4();
    auto const snapshot = data_dir / (std::string(SNAPSHOT_PREFIX) + uuid + std::string(SNAPSHOT_SUFFIX));
    RemoveOnExit remove_snapshot(snapshot);
    auto copied = snapshot_database(db, snapshot, options.pacing);
    if (!copied) return Error::database(backup_errors::snapshot_failed(copied.error().message));

    // Written beside the target and renamed over it only once checked, so a
    // failure never costs the backup that was there before.
    auto const partial =
        real_target.parent_path() / (std::string(PARTIAL_PREFIX) + uuid + std::string(PARTIAL_SUFFIX));
    auto const note = data_dir / (std::string(SNAPSHOT_PREFIX) + uuid + std::string(PARTIAL_NOTE_SUFFIX));
    write_partial_note(note, partial);
    RemoveOnExit remove_note(note);
    RemoveOnExit remove_partial(partial);
    auto written = TRY(write_archive(partial, data_dir, snapshot));
    TRY(verify_backup_archive(partial));

    sync_path(partial, O_RDONLY);
    if (::rename(partial.c_str(), real_target.c_str()) != 0) return Error::io(errno_message(errno));
    remove_partial.release();
    sync_path(real_target.parent_path(), O_RDONLY | O_DIRECTORY);
    return BackupCreated{
        .path = path, .files = written.files, .verified = true, .left_out = std::move(written.left_out)};
}

std::size_t remove_stale_backup_files(fs::path const& data_dir) {
    std::error_code error;
    fs::directory_iterator entries(data_dir, error);
    if (error) return 0;
    std::vector<fs::path> stale;
    for (auto const& entry : entries) {
        auto const name = entry.path().filename().string();
        if (starts_and_ends(name, SNAPSHOT_PREFIX, SNAPSHOT_SUFFIX) ||
            starts_and_ends(name, SNAPSHOT_PREFIX, PARTIAL_NOTE_SUFFIX) ||
            starts_and_ends(name, std::string(RESTORE_PENDING_FILE) + ".", ".tmp"))
            stale.push_back(entry.path());
    }
    std::size_t removed = 0;
    for (auto const& file : stale) {
        auto const name = file.filename().string();
        if (name.ends_with(PARTIAL_NOTE_SUFFIX)) {
            auto uuid = std::string_view(name).substr(SNAPSHOT_PREFIX.size());
            uuid.remove_suffix(PARTIAL_NOTE_SUFFIX.size());
            removed += remove_noted_partial(file, uuid);
        }
        if (fs::remove(file, error)) ++removed;
    }
    if (removed > 0)
        append_app_log("Removed " + std::to_string(removed) + " unfinished backup files of an earlier run.");
    return removed;
}

Result<void> verify_backup_archive(fs::path const& archive_path) {
    auto opened = open_zip_for_reading(archive_path);
    if (!opened) {
        if (opened.error().kind == ErrorKind::Io) {
            return Error::io(backup_errors::reopen_failed(opened.error().message));
        }
        return Error::invalid(backup_errors::verification_failed(opened.error().message));
    }
    zip_t* archive = opened->get();

    zip_int64_t manifest_index = zip_name_locate(archive, BACKUP_MANIFEST_ENTRY.data(), 0);
    if (manifest_index < 0) return Error::invalid(std::string(backup_errors::VERIFY_MANIFEST_MISSING));
    auto text = read_entry_text(archive, static_cast<std::uint64_t>(manifest_index), MAX_MANIFEST_BYTES);
    if (!text)
        return Error::invalid(backup_errors::verification_failed_reading_manifest(text.error().message));
    auto manifest = json::from_text<BackupManifest>(*text);
    if (!manifest) {
        return Error::invalid(backup_errors::verification_failed_parsing_manifest(manifest.error().message));
    }
    if (manifest->product != BACKUP_PRODUCT || manifest->schema > BACKUP_SCHEMA) {
        return Error::invalid(std::string(backup_errors::VERIFY_UNSUPPORTED_MANIFEST));
    }

    zip_int64_t database_index = zip_name_locate(archive, BACKUP_DATABASE_ENTRY.data(), 0);
    if (database_index < 0) return Error::invalid(std::string(backup_errors::VERIFY_DATABASE_MISSING));
    // Streamed rather than held whole: the CRC is checked at the entry's end all the same.
    auto bytes = stream_entry(archive, static_cast<std::uint64_t>(database_index),
                              [](char const*, std::size_t) -> Result<void> { return {}; });
    if (!bytes)
        return Error::invalid(backup_errors::verification_failed_reading_database(bytes.error().message));
    if (*bytes == 0) return Error::invalid(std::string(backup_errors::VERIFY_DATABASE_EMPTY));
    return {};
}

}  // namespace qv
