// Whole-file reads.
#include "store/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_descriptor.hpp"

namespace qv {

namespace {

// Reads whole files into strings through a file descriptor, with two entry points over one read
// loop. Both check with fstat that the opened descriptor is a regular file, then pass its size on
// as a reservation hint. read_file_bytes sets no practical limit and treats an absent file as an
// error, while read_small_file enforces a limit and reports absence as an empty optional.
constexpr std::string_view TOO_LARGE = "the file is too large";

// Reads an open file to its end; refused past `max_bytes`.
Result<std::string> read_to_end(int descriptor, std::uintmax_t max_bytes, std::size_t expected) {
    std::string content;
    // Only a hint to save reallocations: the loop reads to the real end, even if the file has
    // grown or shrunk since its size was taken.
    content.reserve(expected);
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived, so it is simply tried again.
            if (errno == EINTR) continue;
            return Error::io(std::strerror(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
        // Checked after each block, so content may pass the limit by at most one buffer before it
        // is refused. With a limit of 65536, a file of exactly 65536 bytes is accepted and one of
        // 65537 is not.
        if (content.size() > max_bytes) return Error::invalid(std::string(TOO_LARGE));
    }
    return content;
}

}  // namespace

Result<std::string> read_file_bytes(std::filesystem::path const& path) {
    auto file = FileDescriptor::open(path, O_RDONLY);
    if (!file) return Error::io(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        int saved = S_ISDIR(info.st_mode) ? EISDIR : errno;
        return Error::io(std::strerror(saved ? saved : EINVAL));
    }
    return read_to_end(file.get(), UINTMAX_MAX, static_cast<std::size_t>(info.st_size));
}

Result<std::optional<std::string>> read_small_file(std::filesystem::path const& path,
                                                   std::uintmax_t max_bytes) {
    auto file = FileDescriptor::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!file) {
        // Absence is a success holding an empty optional, so callers can tell "not there" from
        // "cannot be read".
        if (errno == ENOENT) return std::optional<std::string>();
        return Error::io(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return Error::io(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return Error::io("it is not a regular file");
    // Refuses an oversized file before memory is reserved for it; read_to_end counts again in case
    // the file grows meanwhile.
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return Error::invalid(std::string(TOO_LARGE));
    auto content = TRY(read_to_end(file.get(), max_bytes, static_cast<std::size_t>(info.st_size)));
    return std::optional<std::string>(std::move(content));
}

}  // namespace qv
