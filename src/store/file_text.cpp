// Whole-file reads.
#include "store/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file_descriptor.hpp"

namespace qv {

Result<std::string> read_file_bytes(std::filesystem::path const& path) {
    auto file = FileDescriptor::open(path, O_RDONLY);
    if (!file) return Error::io(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        int saved = S_ISDIR(info.st_mode) ? EISDIR : errno;
        return Error::io(std::strerror(saved ? saved : EINVAL));
    }
    std::string content;
    content.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error::io(std::strerror(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

Result<std::optional<std::string>> read_small_file(std::filesystem::path const& path,
                                                   std::uintmax_t max_bytes) {
    auto file = FileDescriptor::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (!file) {
        if (errno == ENOENT) return std::optional<std::string>();
        return Error::io(std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return Error::io(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return Error::io("it is not a regular file");
    if (static_cast<std::uintmax_t>(info.st_size) > max_bytes) return Error::invalid("the file is too large");
    std::string content;
    char buffer[4096];
    while (true) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error::io(std::strerror(errno));
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
        if (content.size() > max_bytes) return Error::invalid("the file is too large");
    }
    return std::optional<std::string>(std::move(content));
}

}  // namespace qv
