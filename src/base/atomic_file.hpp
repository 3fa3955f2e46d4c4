// Replacing a file so that a reader sees the old content or the new, never half:
// write a uniquely named temporary sibling, fsync it, rename it over the target,
// fsync the folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace qv {

struct AtomicWriteOptions {
    mode_t mode = 0644;  // 0600 for files that hold secrets
};

Result<void> write_file_atomically(std::filesystem::path const& path, std::string_view content);
Result<void> write_file_atomically(std::filesystem::path const& path, std::string_view content,
                                   AtomicWriteOptions const& options);

// Removes the temporary siblings of `path` that writes cut short (a crash, a
// power cut) left behind; answers how many went. Only for start-up, before this
// process writes `path`: a write under way would lose its temporary file.
std::size_t remove_stale_temporaries(std::filesystem::path const& path);

}  // namespace qv
