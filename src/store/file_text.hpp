// Reading a whole file, for the recovery file and the one-time import (which
// check the encoding with utf8::is_valid). Internal to the store module.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace qv {

// The file's bytes; an Io error with the system's reason on failure (a
// folder, a permission problem). Does not check the encoding.
Result<std::string> read_file_bytes(std::filesystem::path const& path);

}  // namespace qv
