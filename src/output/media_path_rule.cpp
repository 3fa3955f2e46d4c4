// The folder rule for picture paths.
#include "output/media_path_rule.hpp"

#include <system_error>

#include "output/scene_errors.hpp"

namespace qv {

namespace {

namespace fs = std::filesystem;

// The folder as the file system names it; as given when it cannot be resolved.
fs::path resolved_folder(fs::path const& data_dir) {
    std::error_code error;
    auto canonical = fs::canonical(data_dir, error);
    return error ? data_dir.lexically_normal() : canonical;
}

// Component by component, so "/data/app-old" is not inside "/data/app".
bool starts_with_folder(fs::path const& path, fs::path const& folder) {
    auto path_part = path.begin();
    for (auto const& folder_part : folder) {
        if (folder_part.empty()) continue;  // a trailing separator
        if (path_part == path.end() || *path_part != folder_part) return false;
        ++path_part;
    }
    return true;
}

}  // namespace

bool looks_absolute(std::string_view path) {
    if (path.empty()) return false;
    if (path.front() == '/') return true;
    return path.size() >= 2 && (path[1] == ':' || path[1] == '\\');
}

PathCheck check_inside_data_folder(std::string_view path, fs::path const& data_dir) {
    if (path.empty()) return {};
    if (path.find('\0') != std::string_view::npos) {
        return {PathVerdict::NotAccessible, std::make_error_code(std::errc::invalid_argument).message()};
    }
    auto folder = resolved_folder(data_dir);
    std::error_code error;
    fs::path resolved;
    if (looks_absolute(path)) {
        resolved = fs::canonical(fs::path(path), error);
        if (error) return {PathVerdict::NotAccessible, error.message()};
    } else {
        // A library file need not exist yet (it may be relinked later); only
        // where the path leads is checked.
        resolved = fs::weakly_canonical(folder / "media" / fs::path(path), error);
        if (error) return {PathVerdict::NotAccessible, error.message()};
    }
    if (!starts_with_folder(resolved, folder)) return {PathVerdict::Outside, {}};
    return {};
}

Result<void> check_prop_paths(std::vector<PropItem> const& props, fs::path const& data_dir) {
    for (auto const& prop : props) {
        if (prop.kind != "image" || !prop.path || prop.path->empty()) continue;
        auto check = check_inside_data_folder(*prop.path, data_dir);
        switch (check.verdict) {
            case PathVerdict::Inside:
                break;
            case PathVerdict::NotAccessible:
                return Error::invalid(scene_errors::prop_path_not_accessible(check.reason));
            case PathVerdict::Outside:
                return Error::invalid(scene_errors::prop_path_outside_data_folder(*prop.path));
        }
    }
    return {};
}

}  // namespace qv
