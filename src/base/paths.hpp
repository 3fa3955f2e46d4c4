// Where the program's files live on Linux: the per-user data folder
// ($XDG_DATA_HOME/io.quorvane.app, else ~/.local/share/io.quorvane.app) and the
// folder of the running program.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"

namespace qv {

inline constexpr std::string_view APP_IDENTIFIER = "io.quorvane.app";

// Fails when neither XDG_DATA_HOME (absolute) nor a home folder can be found.
Result<std::filesystem::path> default_data_dir();

// The rule itself: the folder for a given XDG_DATA_HOME and home folder (each
// none when unset).
Result<std::filesystem::path> data_dir_for(std::optional<std::string_view> xdg_data_home,
                                           std::optional<std::string_view> home);

// The running program file (/proc/self/exe), when the system can tell.
std::optional<std::filesystem::path> executable_path();

}  // namespace qv
