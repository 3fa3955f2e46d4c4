// Which files of the data folder a page may be given: those in the library folders,
// never a private file (a database, a log, a key, a certificate, a token) wherever it
// lies. The shell's asset scheme and the core's file-reading command share this rule.
// Pure functions; any thread.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace qv {

// The folders of the data folder that pages show files from.
inline constexpr std::array<std::string_view, 5> LIBRARY_FOLDERS = {
    "media", "thumbnails", "fonts", "presentation_imports", "recordings",
};

// Whether a file's name marks it as private: databases and their journals, logs (rotated
// ones too), keys, certificates and tokens. Such a file is never served, even from a library folder or
// after being picked.
bool is_private_file(std::filesystem::path const& path);

// Whether the components of `path` begin with those of `folder` (both as given; the
// caller resolves links first when it must).
bool is_inside_folder(std::filesystem::path const& path, std::filesystem::path const& folder);

}  // namespace qv
