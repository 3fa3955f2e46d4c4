// Reading a whole file as UTF-8 text, for the recovery file and the one-time
// import. Internal to the store module.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

bool is_valid_utf8(std::string_view text);

// The file's bytes; an Io error with the system's reason on failure (a
// folder, a permission problem). Does not check the encoding.
Result<std::string> read_file_bytes(std::filesystem::path const& path);

}  // namespace qv
