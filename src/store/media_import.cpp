// The media import: one pass over the source that copies and hashes, then the
// de-duplicating insert in one transaction behind the unique hash index.
#include "store/media_import.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

#include "base/base64.hpp"
#include "base/file_descriptor.hpp"
#include "base/time.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "store/media_errors.hpp"
#include "store/media_library.hpp"
#include "store/media_rows.hpp"
#include "store/media_schedule_store.hpp"
#include "store/store_helpers.hpp"
#include "store/text_case.hpp"

namespace qv {
namespace fs = std::filesystem;

namespace {

// Copies media into the library and gives its content a row. A file or a block of memory becomes a
// Source, which copy_into_library writes to a hidden temporary file while hashing it, then flushes
// and renames to a free name. insert_media_deduped takes the resulting CopiedMedia and looks its
// hash up in the media table, so the copy must be finished before the row is decided. The database
// lock is taken after the copy, so a long read does not hold up other users of the store. Startup
// cleanup recognises leftovers by the same prefix and suffix that create_temporary puts on its
// files.
constexpr std::string_view PNG_DATA_URL_PREFIX = "data:image/png;base64,";

// The lower-cased extension without its dot ("" for none).
std::string lower_extension(fs::path const& path) {
    // "Photo.PNG" gives ".PNG", then "PNG", then "png". A name such as ".png" is all stem to the
    // filesystem library, so it has no extension and gives "".
    auto extension = path.filename().extension().native();
    if (!extension.empty()) extension.erase(0, 1);
    return lower_unicode(utf8::lossy(extension));
}

// Takes the number as an argument so that a caller can save errno first and clean up before the
// error is built.
Error system_error(int error_number) { return Error::io(media_errors::system_text(error_number)); }

// For places where the outcome is already decided: a failed removal must not replace the error or
// result being returned.
void remove_quietly(fs::path const& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

// A running SHA-256 over chunks fed in file order, so the copy needs no second read to be hashed.
// Where the chunks are cut does not change the digest.
class Sha256 {
public:
    Sha256() : m_context(EVP_MD_CTX_new()) { EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr); }
    void update(char const* data, std::size_t size) { EVP_DigestUpdate(m_context.get(), data, size); }
    // Finishes the digest, so it is called once, after the last update. Each byte gives its high
    // four bits and then its low four: 0xAF becomes "af", and the 32 bytes of SHA-256 become 64
    // digits.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context.get(), digest, &length);
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string out;
        for (unsigned int index = 0; index < length; ++index) {
            out += DIGITS[digest[index] >> 4];
            out += DIGITS[digest[index] & 15];
        }
        return out;
    }

private:
    // Lets unique_ptr release the context through OpenSSL's own function instead of delete.
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> m_context;
};

// The hidden file a copy is written to, under a name of its own.
struct Destination {
    fs::path path;
    FileDescriptor fd;
};

// The temporary file lies in media_dir itself, so the later rename stays within one folder and
// moves no bytes. The caller owns the file from here and has to remove it when a later step fails.
Result<Destination> create_temporary(fs::path const& media_dir) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        auto path = media_dir / (std::string(MEDIA_IMPORT_TEMP_PREFIX) + new_uuid_v4() +
                                 std::string(MEDIA_IMPORT_TEMP_SUFFIX));
        // O_EXCL makes the open fail when the name exists, so a file that is already there is not
        // truncated or shared. That failure alone leads to a new name, for up to eight attempts;
        // other errors end the loop at once.
        auto fd = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd) return Destination{path, std::move(fd)};
        if (errno != EEXIST) return system_error(errno);
    }
    return system_error(EEXIST);
}

// Moves the finished copy to the first free name: "name.ext", then "name_2.ext",
// "name_3.ext", ... An existing file is never replaced.
Result<CopiedMedia> place_under_free_name(fs::path const& media_dir, fs::path const& temporary,
                                          fs::path const& file_name) {
    // Splits at the last dot, so the counter goes before the final extension: "clip.mp4" becomes
    // "clip_2.mp4" and "a.tar.gz" becomes "a.tar_2.gz".
    auto const stem = file_name.stem().native();
    auto const extension = file_name.extension().native();
    for (unsigned long counter = 1;; ++counter) {
        std::string candidate =
            counter == 1 ? file_name.native() : stem + "_" + std::to_string(counter) + extension;
        auto path = media_dir / candidate;
        // Testing the name and taking it are one step in the kernel. A separate existence check
        // would let two imports pick the same name and one replace the other. The digest stays
        // empty here; copy_into_library fills it in.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return CopiedMedia{utf8::lossy(candidate), path, {}};
        if (errno != EEXIST) return system_error(errno);
    }
}

// Refuses a copy that would fill the disk, before a byte is written.
Result<void> check_free_space(fs::path const& media_dir, fs::path const& file_name, std::uint64_t length) {
    struct statvfs disk {};
    if (::statvfs(media_dir.c_str(), &disk) != 0) return {};  // cannot tell: the write will say
    // f_bavail counts the blocks open to ordinary users, leaving out those reserved for root, in
    // units of f_frsize.
    std::uint64_t const free_bytes = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    // The spare room comes on top of the file: a 100 MiB source needs 164 MiB free.
    if (length + MEDIA_IMPORT_SPARE_BYTES <= free_bytes) return {};
    return Error::io(media_errors::not_enough_space(utf8::lossy(file_name.native()), length, free_bytes));
}

// Writes every byte; false with errno set on failure.
bool write_all(int fd, char const* data, std::size_t size) {
    while (size > 0) {
        // One write may take fewer bytes than asked. If 600,000 of 1,048,576 go out, the next
        // round starts at byte 600,000 with 448,576 left. A call interrupted by a signal is simply
        // repeated.
        auto written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Fills the buffer as far as the source goes; -1 with errno on failure.
ssize_t read_chunk(int fd, char* buffer, std::size_t size) {
    // A read may return less than asked before the end of the file, so reads are joined until the
    // buffer is full. A result of 0 therefore means that the source has ended, which is what the
    // copy loop stops on.
    std::size_t filled = 0;
    while (filled < size) {
        auto got = ::read(fd, buffer + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// Where the bytes of an import come from: an open file or a block in memory.
struct Source {
    // A descriptor of 0 or more selects the file, and -1 selects `bytes`. Neither is owned, so the
    // caller keeps the descriptor open and the memory alive until the copy returns.
    int fd = -1;
    std::string_view bytes;
    // The expected size, used for the space check and the progress share. The copy itself runs to
    // the end of the source, even if a file has grown since it was measured.
    std::uint64_t length = 0;
};

Result<CopiedMedia> copy_into_library(MediaScheduleStore const& store, fs::path const& file_name,
                                      Source source, ImportProgress const& progress) {
    TRY(check_free_space(store.media_dir(), file_name, source.length));
    auto destination = TRY(create_temporary(store.media_dir()));
    Sha256 digest;
    std::unique_ptr<char[]> buffer;
    // A block in memory is hashed and written from where it lies, so the chunk buffer is made for
    // files alone.
    if (source.fd >= 0) buffer = std::make_unique<char[]>(MEDIA_COPY_CHUNK_BYTES);
    std::uint64_t copied = 0;
    std::size_t offset = 0;
    for (;;) {
        char const* chunk = nullptr;
        std::size_t size = 0;
        if (source.fd >= 0) {
            auto got = read_chunk(source.fd, buffer.get(), MEDIA_COPY_CHUNK_BYTES);
            if (got < 0) {
                // Saved before the cleanup, because closing and removing the file can overwrite
                // errno.
                int const error = errno;
                destination.fd.reset();
                remove_quietly(destination.path);
                return system_error(error);
            }
            chunk = buffer.get();
            size = static_cast<std::size_t>(got);
        } else {
            // Cuts memory into the same chunks as a file: 2.5 MiB goes out as 1, 1 and 0.5 MiB,
            // and then a size of 0 ends the loop.
            size = std::min(MEDIA_COPY_CHUNK_BYTES, source.bytes.size() - offset);
            chunk = source.bytes.data() + offset;
            offset += size;
        }
        if (size == 0) break;
        digest.update(chunk, size);
        if (!write_all(destination.fd.get(), chunk, size)) {
            int const error = errno;
            destination.fd.reset();
            remove_quietly(destination.path);
            return system_error(error);
        }
        copied += size;
        if (progress) {
            // A source measured as empty may still yield bytes, so the division is guarded. One
            // that grew would pass 1, so the share is capped below. For an unchanged 4 MiB file
            // the reports are 0.25, 0.5, 0.75 and 1.
            double share =
                source.length == 0 ? 0.0 : static_cast<double>(copied) / static_cast<double>(source.length);
            progress(std::min(share, 1.0));
        }
    }
    // On the disk before it takes a real name, so a name never holds a part of a file.
    if (::fsync(destination.fd.get()) != 0 || ::close(destination.fd.release()) != 0) {
        // release() hands the descriptor to close, so its owner does not close the same number
        // again. When fsync fails, close is not reached and the descriptor stays with its owner.
        int const error = errno;
        remove_quietly(destination.path);
        return system_error(error);
    }
    auto placed = place_under_free_name(store.media_dir(), destination.path, file_name);
    if (!placed) {
        remove_quietly(destination.path);
        return std::move(placed).error();
    }
    placed->sha256 = digest.hex();
    return std::move(placed).value();
}

Result<CopiedMedia> copy_from_path(MediaScheduleStore const& store, fs::path const& source,
                                   ImportProgress const& progress) {
    // A path such as "/" or "media/" has no last part to name the copy after, and "." and ".."
    // name folders.
    if (!source.has_filename() || source.filename() == "." || source.filename() == "..")
        return Error::invalid(media_errors::invalid_source_path());
    // Non-blocking so that a named pipe cannot hold the import; only regular files are read.
    auto fd = FileDescriptor::open(source, O_RDONLY | O_NONBLOCK);
    if (!fd) return system_error(errno);
    struct stat status {};
    // Asks the open descriptor and not the path, so the file examined is the one that will be
    // read, even if the path is pointed elsewhere meanwhile.
    if (::fstat(fd.get(), &status) != 0) return system_error(errno);
    if (S_ISDIR(status.st_mode)) return system_error(EISDIR);
    if (!S_ISREG(status.st_mode)) return system_error(EINVAL);
    // The flag was needed for the open alone; the reads that follow expect ordinary blocking
    // behaviour.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return copy_into_library(store, source.filename(),
                             {fd.get(), {}, static_cast<std::uint64_t>(status.st_size)}, progress);
}

// Whether the file a stored path names is still there.
bool stored_file_exists(MediaScheduleStore const& store, std::string_view stored) {
    // A lookup that fails counts as a missing file, which makes the caller keep its new copy.
    std::error_code error;
    return fs::exists(fs::path(resolve_media_path(store, stored)), error) && !error;
}

// The row that holds the copy's content, found or made in one transaction.
Result<ImportedMedia> insert_media_deduped(MediaScheduleStore& store, CopiedMedia const& copy,
                                           MediaType type) {
    std::string id;
    bool is_new = false;
    bool keep_copy = true;
    {
        // The lock and the transaction cover the lookup and the write together, so no other user
        // of this connection can add the same content between them.
        auto connection = store.db().lock();
        sqlite3* db = connection.handle();
        auto transaction = TRY(Transaction::begin(db));
        auto find = TRY(Statement::prepare(db, "SELECT id, path FROM media WHERE content_hash = ?1 LIMIT 1"));
        TRY(find.bind_text(1, copy.sha256));
        // Run as a lambda so that a failure inside becomes a value. The code after it can then
        // remove the placed copy before returning the error.
        auto inserted = [&]() -> Result<void> {
            if (TRY(find.step())) {
                id = find.column_text_or_empty(0);
                if (stored_file_exists(store, find.column_text_or_empty(1))) {
                    keep_copy = false;
                    return {};
                }
                // The known content lost its file: the row takes the new copy, keeping
                // its id, tags and every place that uses it.
                auto relink =
                    TRY(Statement::prepare(db, "UPDATE media SET filename = ?1, path = ?2 WHERE id = ?3"));
                TRY(relink.bind_text(1, copy.file_name));
                // The bare file name serves as the stored path too, since relative paths are
                // resolved against the media folder. is_new stays false on this branch.
                TRY(relink.bind_text(2, copy.file_name));
                TRY(relink.bind_text(3, id));
                return relink.run();
            }
            id = new_uuid_v4();
            is_new = true;
            return insert_media_row(db, {id, copy.file_name, copy.file_name, media_type_name(type),
                                         media_created_at(), copy.sha256});
        }();
        if (inserted) inserted = transaction.commit();
        if (!inserted) {
            remove_quietly(copy.destination);
            return std::move(inserted).error();
        }
    }
    // Reached after the commit and outside the lock. The file dropped is the new duplicate, not
    // the one the row names.
    if (!keep_copy) remove_quietly(copy.destination);
    return ImportedMedia{TRY(get_media_by_id(store, id)), is_new};
}

}  // namespace

// Judges the name alone and does not open the file, so it can run before any disk work.
Result<MediaType> classify_media_source(fs::path const& source) {
    auto extension = lower_extension(source);
    auto type = media_type_of(extension);
    if (!type) return Error::invalid(media_errors::unsupported_media_type(extension));
    return *type;
}

Result<CopiedMedia> copy_media_file(MediaScheduleStore const& store, fs::path const& source,
                                    ImportProgress const& progress) {
    return copy_from_path(store, source, progress);
}

Result<ImportedMedia> import_media_file(MediaScheduleStore& store, fs::path const& source,
                                        ImportProgress const& progress, ImportCheck const& check) {
    auto type = TRY(classify_media_source(source));
    // Runs before the copy, so a refused source leaves nothing in the media folder. An empty
    // function means no check.
    if (check) TRY(check(source, type));
    auto copy = TRY(copy_from_path(store, source, progress));
    return insert_media_deduped(store, copy, type);
}

Result<ImportedMedia> import_media_bytes(MediaScheduleStore& store, std::string_view file_name,
                                         std::string_view bytes) {
    fs::path name(file_name);
    auto type = TRY(classify_media_source(name));
    // The name is joined to the media folder as given, so one with a folder part, such as
    // "a/b.png", would land outside the folder's top level.
    if (!name.has_filename() || name.has_parent_path())
        return Error::invalid(media_errors::invalid_source_path());
    auto copy = TRY(copy_into_library(store, name, {-1, bytes, bytes.size()}, {}));
    return insert_media_deduped(store, copy, type);
}

std::size_t remove_stale_media_imports(fs::path const& media_dir) {
    // Names are gathered first and removed afterwards, because changing a folder while iterating
    // over it leaves open which entries the iterator still returns. A folder that cannot be opened
    // gives an empty list and the answer 0.
    std::vector<fs::path> stale;
    std::error_code error;
    for (fs::directory_iterator it(media_dir, error), end; !error && it != end; it.increment(error)) {
        auto const name = it->path().filename().native();
        if (name.starts_with(MEDIA_IMPORT_TEMP_PREFIX) && name.ends_with(MEDIA_IMPORT_TEMP_SUFFIX))
            stale.push_back(it->path());
    }
    std::size_t removed = 0;
    for (auto const& path : stale) {
        // Returns false without an error when the file is already gone; that is neither counted
        // nor logged.
        if (fs::remove(path, error)) {
            ++removed;
        } else if (error) {
            append_app_log(media_errors::copy_not_removed(path, error.message()));
        }
    }
    return removed;
}

Result<std::string> decode_png_data_url(std::string_view data_url) {
    if (data_url.size() < PNG_DATA_URL_PREFIX.size() || !data_url.starts_with(PNG_DATA_URL_PREFIX))
        return Error::invalid(media_errors::expected_png_data_url());
    // What follows the prefix is decoded as base64, and a failure there supplies the reason in the
    // message.
    auto bytes = base64_decode(data_url.substr(PNG_DATA_URL_PREFIX.size()));
    if (!bytes) return Error::invalid(media_errors::invalid_png_data(bytes.error().message));
    return std::move(bytes).value();
}

std::string camera_snapshot_name() {
    return "quorvane-snapshot-" + std::to_string(unix_now_millis()) + ".png";
}

}  // namespace qv
