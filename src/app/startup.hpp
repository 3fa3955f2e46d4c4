// The headless part of start-up, in its fixed order: resource folder, media-engine
// folder, data folder, pending restore, Bible store, application database, settings,
// then AppState and the Bible index check. The shell calls it and then creates the
// windows; qv-call and tests call it alone. Runs on the calling thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_state.hpp"
#include "base/result.hpp"

namespace qv {

class ShellServices;

struct SetupOptions {
    // When set, the only resource-folder candidate; else QUORVANE_RESOURCE_DIR, the
    // folder of the program file's resources/, the program's folder, the working folder.
    std::optional<std::filesystem::path> resource_dir;
    // When set, the data folder; else default_data_dir().
    std::optional<std::filesystem::path> data_dir;
    std::shared_ptr<ShellServices> shell;
    // Headless callers log "App state managed. Ready." here; the shell logs it after
    // its windows.
    bool log_ready = true;
};

Result<std::shared_ptr<AppState>> run_headless_setup(SetupOptions options);

// The resource-folder candidates, in order: the given folder alone when set (and
// an existing folder); else QUORVANE_RESOURCE_DIR alone when set; else the
// program's resources/ folder, the program's folder and the working folder.
std::vector<std::filesystem::path> resource_dir_candidates(std::optional<std::filesystem::path> const& given);

// The first candidate holding bible_data/quorvane_bible.db, else the first one.
// No candidate at all is the fatal "Could not locate resource directory" (logged
// as "CRITICAL: Could not locate resource directory").
Result<std::filesystem::path> choose_resource_dir(std::vector<std::filesystem::path> const& candidates);

}  // namespace qv
