// One open file descriptor, closed when its owner ends: the one way the program
// holds a descriptor, so no path out of a function leaks one or closes it twice.
// Move-only. Closing is async-signal-safe, so a signal handler may use it too.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace qv {

class FileDescriptor {
public:
    FileDescriptor() = default;
    // Takes ownership of `fd`; a negative value holds nothing.
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor() { reset(); }

    // ::open with O_CLOEXEC added; holds nothing (and errno says why) on failure.
    static FileDescriptor open(std::filesystem::path const& path, int flags, mode_t mode = 0) {
        return FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC, mode));
    }
    static FileDescriptor open(char const* path, int flags, mode_t mode = 0) {
        return FileDescriptor(::open(path, flags | O_CLOEXEC, mode));
    }

    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    int get() const { return m_fd; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and reports it: 0, or the errno of a failed close (a write
    // that the system had only buffered can fail here).
    int close() {
        if (m_fd < 0) return 0;
        int result = ::close(std::exchange(m_fd, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int m_fd = -1;
};

}  // namespace qv
