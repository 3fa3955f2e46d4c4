// The folder rule for picture paths that props and lower-third templates carry:
// a picture must lie inside the app data folder. An absolute path must exist and
// resolve (links, "." and ".." followed) inside the folder; a relative path is
// taken under the folder's "media" folder, where the library keeps its files,
// and must not climb out of the data folder. Pure apart from reading the file
// system; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/prop_item.hpp"

namespace qv {

enum class PathVerdict { Inside, NotAccessible, Outside };

struct PathCheck {
    PathVerdict verdict = PathVerdict::Inside;
    std::string reason;  // the system's text when NotAccessible
};

// "/x", "C:..." and "\x..." forms count as absolute (stored records may come from
// another system); everything else is relative to the media folder.
bool looks_absolute(std::string_view path);

// An empty path names no picture and passes.
PathCheck check_inside_data_folder(std::string_view path, std::filesystem::path const& data_dir);

// Every "image" prop with a path, in list order; the first refusal is answered
// with the props sentences ("Prop path not accessible: ...",
// "Prop path must be inside the app data folder: ...").
Result<void> check_prop_paths(std::vector<PropItem> const& props, std::filesystem::path const& data_dir);

}  // namespace qv
