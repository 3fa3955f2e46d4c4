// Atomic replacement: temporary sibling (unique per process, thread and call),
// fsync, rename over the target, fsync of the folder. A failure leaves the target
// as it was and removes the temporary file.
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/system_error_text.hpp"

namespace qv {

namespace {

// Replaces a file by filling a new one beside it and renaming that over the target, and clears
// away such files left by writes that never finished. The steps depend on their order: content,
// mode and fsync come before the rename, so the target's name never points at a half-written file.
// Each failure up to the rename unlinks the temporary file and returns an error naming the target.
// Writing and clean-up share one name prefix, which is how leftovers are recognised later.
Error write_failed(std::filesystem::path const& path, std::string const& cause) {
    return Error::io("The file \"" + path.string() + "\" could not be written: " + cause + ".");
}

// Every temporary sibling's name begins so; the rest makes it unique.
std::string temporary_prefix(std::filesystem::path const& path) {
    return "." + path.filename().string() + ".tmp-";
}

// The name joins prefix, process id, a counter shared by all threads and 32 random bits. It stays
// in the target's own folder because rename cannot cross file systems.
std::filesystem::path temporary_sibling(std::filesystem::path const& path) {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random(std::random_device{}());
    std::string name = temporary_prefix(path);
    name += std::to_string(::getpid());
    name += '-';
    name += std::to_string(counter.fetch_add(1));
    name += '-';
    name += std::to_string(random() & 0xffffffffu);
    return path.parent_path() / name;
}

Result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        // A write may take only part of the content; the loop drops what was taken and goes on
        // with the rest.
        ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return Error::io(system_error_text(errno));
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

Result<void> write_file_atomically(std::filesystem::path const& path, std::string_view content) {
    return write_file_atomically(path, content, AtomicWriteOptions{});
}

Result<void> write_file_atomically(std::filesystem::path const& path, std::string_view content,
                                   AtomicWriteOptions const& options) {
    if (path.filename().empty()) return write_failed(path, "the path names no file");
    auto const temporary = temporary_sibling(path);
    // O_EXCL makes the open fail if the name already exists, so another writer's temporary file is
    // never opened or truncated.
    auto file = FileDescriptor::open(temporary, O_WRONLY | O_CREAT | O_EXCL, options.mode);
    if (!file) return write_failed(path, system_error_text(errno));

    // Callers build the cause before the body runs, so errno is read before closing and unlinking
    // can change it.
    auto fail = [&](std::string const& cause) {
        file.reset();
        ::unlink(temporary.c_str());
        return write_failed(path, cause);
    };
    if (auto written = write_all(file.get(), content); !written) return fail(written.error().message);
    // The mode given at creation is narrowed by the umask; set it exactly.
    if (::fchmod(file.get(), options.mode) != 0) return fail(system_error_text(errno));
    if (::fsync(file.get()) != 0) return fail(system_error_text(errno));
    // Closing can still report a write error, so it is checked before the rename, while the old
    // content is in place.
    if (int error = file.close(); error != 0) {
        ::unlink(temporary.c_str());
        return write_failed(path, system_error_text(error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, since unlink may overwrite errno.
        int error = errno;
        ::unlink(temporary.c_str());
        return write_failed(path, system_error_text(error));
    }
    // The rename is durable only once the folder itself is on disk.
    auto folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    if (auto directory = FileDescriptor::open(folder, O_RDONLY | O_DIRECTORY)) ::fsync(directory.get());
    return {};
}

std::size_t remove_stale_temporaries(std::filesystem::path const& path) {
    if (path.filename().empty()) return 0;
    auto const prefix = temporary_prefix(path);
    auto const folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return 0;
    // Names are gathered first and removed afterwards, so the folder does not change while it is
    // being listed.
    std::vector<std::filesystem::path> stale;
    for (auto const& entry : entries) {
        std::error_code type_error;
        if (!entry.is_regular_file(type_error) || type_error) continue;
        // For "notes.json" the prefix is ".notes.json.tmp-". It holds no process id, so files left
        // by earlier processes match too.
        if (entry.path().filename().string().starts_with(prefix)) stale.push_back(entry.path());
    }
    std::size_t removed = 0;
    for (auto const& file : stale) {
        std::error_code remove_error;
        if (std::filesystem::remove(file, remove_error)) ++removed;
    }
    return removed;
}

}  // namespace qv
