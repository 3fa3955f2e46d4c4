// libzip reading helpers for backups.
#include "store/backup_zip.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <system_error>

#include "base/file_descriptor.hpp"
#include "base/utf8.hpp"
#include "store/backup_errors.hpp"

namespace qv {

// Opens a ZIP archive through a descriptor of its own and reads entries piece by piece, turning
// system and libzip failures into Error values. open_zip_for_reading yields the handle the other
// functions need; stream_entry pushes one entry's bytes into a sink, and read_entry_text is a sink
// that gathers them under a limit. Error texts are taken from libzip's objects while these are
// still open.
std::string errno_message(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string zip_error_text(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

Result<ZipHandle> open_zip_for_reading(std::filesystem::path const& path) {
    auto file = FileDescriptor::open(path, O_RDONLY);
    if (!file) return Error::io(errno_message(errno));
    int code = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's records with each other and refuse it when
    // they disagree.
    zip_t* archive = zip_fdopen(file.get(), ZIP_CHECKCONS, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return Error::invalid(std::move(text));
    }
    // libzip takes the descriptor over only on success. On the failure path above, the
    // FileDescriptor still owns it and closes it.
    file.release();  // the archive closes it now
    return ZipHandle(archive);
}

Result<std::uint64_t> stream_entry(zip_t* archive, std::uint64_t index, EntrySink const& sink) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) return Error::invalid(zip_error_text(archive));
    // Closes the entry on every way out, including when the sink fails.
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> owned(file, zip_fclose);
    std::array<char, 8192> buffer;
    std::uint64_t total = 0;
    for (;;) {
        zip_int64_t count = zip_fread(file, buffer.data(), buffer.size());
        if (count < 0) {
            zip_error_t* error = zip_file_get_error(file);
            if (zip_error_code_zip(error) == ZIP_ER_CRC) {
                return Error::invalid(std::string(backup_errors::INVALID_CHECKSUM));
            }
            return Error::invalid(zip_error_strerror(error));
        }
        if (count == 0) break;
        TRY(sink(buffer.data(), static_cast<std::size_t>(count)));
        total += static_cast<std::uint64_t>(count);
    }
    return total;
}

Result<std::string> read_entry_text(zip_t* archive, std::uint64_t index, std::size_t limit) {
    std::string text;
    TRY(stream_entry(archive, index, [&](char const* data, std::size_t size) -> Result<void> {
        // Tested before appending, so the text never grows past the limit; an entry of exactly the
        // limit passes.
        if (text.size() + size > limit) {
            return Error::invalid("the entry is longer than " + std::to_string(limit) + " bytes");
        }
        text.append(data, size);
        return {};
    }));
    // Checked on the whole text because a multi-byte character can be split between two pieces.
    if (!utf8::is_valid(text)) return Error::invalid("stream did not contain valid UTF-8");
    return text;
}

}  // namespace qv
