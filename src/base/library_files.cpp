// The private-file rule and the folder containment test.
#include "base/library_files.hpp"

#include <cctype>
#include <iterator>
#include <string>

namespace qv {

// Two tests on the path alone, without touching the disk: one matches the lower-cased file name
// against private endings, the other compares leading components.
bool is_private_file(std::filesystem::path const& path) {
    std::string name = path.filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    constexpr std::string_view PRIVATE_ENDINGS[] = {
        ".db",  ".db-wal", ".db-shm", ".db-journal", ".sqlite", ".sqlite3", ".log",
        ".key", ".pem",    ".p12",    ".pfx",        ".crt",    ".der",     ".token",
    };
    for (auto ending : PRIVATE_ENDINGS) {
        if (name.ends_with(ending)) return true;
    }
    // Rotated logs ("app.log.1").
    return name.find(".log.") != std::string::npos;
}

// Comparing whole components keeps "media2/a.png" out of "media". A path equal to the folder
// counts as inside.
bool is_inside_folder(std::filesystem::path const& path, std::filesystem::path const& folder) {
    auto path_part = path.begin();
    for (auto folder_part = folder.begin(); folder_part != folder.end(); ++folder_part, ++path_part) {
        // "media/" iterates as "media" and then an empty component, which no file path would
        // match.
        if (folder_part->empty() && std::next(folder_part) == folder.end()) {
            return true;  // a trailing separator in the folder's form
        }
        // A path that ends before the folder does lies above it.
        if (path_part == path.end() || *path_part != *folder_part) {
            return false;
        }
    }
    return true;
}

}  // namespace qv
