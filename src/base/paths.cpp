// The per-user data folder after the XDG base-directory rules, and the running
// program's own path.
#include "base/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qv {

Result<std::filesystem::path> data_dir_for(std::optional<std::string_view> xdg_data_home,
                                           std::optional<std::string_view> home) {
    // XDG says a relative XDG_DATA_HOME is invalid and must be ignored.
    if (xdg_data_home && xdg_data_home->starts_with('/')) {
        return std::filesystem::path(*xdg_data_home) / APP_IDENTIFIER;
    }
    if (home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share" / APP_IDENTIFIER;
    return Error::not_found(
        "The data folder cannot be found: neither XDG_DATA_HOME nor a home folder is set.");
}

Result<std::filesystem::path> default_data_dir() {
    std::optional<std::string_view> xdg;
    if (char const* value = std::getenv("XDG_DATA_HOME")) xdg = value;
    std::optional<std::string_view> home;
    if (char const* value = std::getenv("HOME"); value && *value) {
        home = value;
    } else if (passwd const* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        home = entry->pw_dir;
    }
    return data_dir_for(xdg, home);
}

std::optional<std::filesystem::path> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

}  // namespace qv
