// Unreadable stored texts are copied out before anything replaces them.
#include "store/set_aside.hpp"

#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/time.hpp"

namespace qv {

Result<std::filesystem::path> keep_unreadable_text(std::filesystem::path const& data_dir,
                                                   std::string_view stem, std::string_view text) {
    // The time is read once, so all names tried share the same seconds.
    auto base = std::string(stem) + ".unreadable-" + std::to_string(unix_now_secs());
    auto path = data_dir / (base + ".json");
    for (int attempt = 2; attempt < 1000; ++attempt) {
        std::error_code ignored;
        // A dangling link also counts as a taken name, since links are not followed.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) break;
        path = data_dir / (base + "-" + std::to_string(attempt) + ".json");
    }
    // A failed write returns its error, which load_or_set_aside passes on as not_kept.
    TRY(write_file_atomically(path, text));
    return path;
}

}  // namespace qv
