// Reading one file of the data folder for a page, as Base64: only what the asset
// scheme would serve (a file in a library folder, never a private one), with every
// link and ".." resolved before the check. Any thread; reads the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace qv {

// The most a page may read this way; the answer travels as one JSON text.
inline constexpr std::uint64_t MAX_BASE64_READ_BYTES = std::uint64_t{64} << 20;

Result<std::string> read_data_file_base64(std::filesystem::path const& data_dir, std::string_view path);

}  // namespace qv
