#include "engine_jobs/local_socket.hpp"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/system_error_text.hpp"
#include "engine_jobs/program_audio_errors.hpp"

namespace qv {

namespace {}  // namespace

Result<std::filesystem::path> make_private_folder() {
    // The runtime folder is the user's own; /tmp serves when it is missing or its path
    // would leave no room for a socket name (108 bytes in all).
    std::string base = "/tmp";
    if (char const* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/' &&
                                                              std::strlen(runtime) < 60 &&
                                                              std::filesystem::is_directory(runtime)) {
        base = runtime;
    }
    std::string pattern = base + "/quorvane-audio-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return Error::io(program_audio_errors::private_folder(system_error_text(errno)));
    return std::filesystem::path(pattern);
}

Result<FileDescriptor> listen_at(std::filesystem::path const& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto const text = path.string();
    if (text.size() >= sizeof(address.sun_path)) {
        return Error::io(program_audio_errors::listener(system_error_text(ENAMETOOLONG)));
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) return Error::io(program_audio_errors::listener(system_error_text(errno)));
    if (::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0 ||
        ::listen(socket.get(), 1) != 0) {
        return Error::io(program_audio_errors::listener(system_error_text(errno)));
    }
    return socket;
}

// Accepts one waiting connection, non-blocking; none when nobody waits or when the peer is
// not `expected_pid` (the connection is then closed).
FileDescriptor accept_one(int listener, std::optional<pid_t> expected_pid) {
    FileDescriptor client(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client || !expected_pid) return client;
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.pid != *expected_pid) {
        return {};
    }
    return client;
}

}  // namespace qv
