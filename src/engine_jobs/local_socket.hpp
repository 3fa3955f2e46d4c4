// Local sockets between this program and its engine processes: a private folder (0700,
// made by mkdtemp) holds each Unix socket, and an accepted connection can be held to the
// one process meant to connect (its pid, from the kernel's peer credentials), so no other
// local program can read or inject a stream. Any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace qv {

// A new private folder under the user's runtime folder (or /tmp).
Result<std::filesystem::path> make_private_folder();
// A non-blocking listening Unix socket at `path`, backlog 1.
Result<FileDescriptor> listen_at(std::filesystem::path const& path);
// Accepts one waiting connection, non-blocking; none when nobody waits or when the peer is
// not `expected_pid` (the connection is then closed).
FileDescriptor accept_one(int listener, std::optional<pid_t> expected_pid);

}  // namespace qv
