// Reading a whole file, for the recovery file and the one-time import (which
// check the encoding with utf8::is_valid), and the small files of the device's
// credentials. Internal to the store module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"

namespace qv {

// The file's bytes; an Io error with the system's reason on failure (a
// folder, a permission problem). Does not check the encoding.
Result<std::string> read_file_bytes(std::filesystem::path const& path);

// A small file of the data folder (a credential, a device link): none when it does not
// exist; an Invalid error "the file is too large" past `max_bytes`; an Io error with the
// system's reason otherwise. Only a regular file is read, and opening never waits (a
// FIFO put there cannot hang the caller).
Result<std::optional<std::string>> read_small_file(std::filesystem::path const& path,
                                                   std::uintmax_t max_bytes);

}  // namespace qv
