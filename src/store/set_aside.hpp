// Keeping a stored text that no longer reads: before such a record is replaced,
// its text is written to a file of its own in the data folder, so nothing the
// operator saved is lost to a default. Internal to the store module.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace qv {

// Writes `text` to "<stem>.unreadable-<secs>.json" in `data_dir` (with "-2",
// "-3", ... added when the name is taken) and answers the file's path.
// `stem` is chosen by the store, never taken from outside input.
Result<std::filesystem::path> keep_unreadable_text(std::filesystem::path const& data_dir,
                                                   std::string_view stem, std::string_view text);

}  // namespace qv
