// The application-database step of start-up: folders, open, the set-aside of a
// damaged file, the one-time import, and the in-memory fallback with its
// notice. Also the settings load that start-up runs right after it.
// Runs on the set-up thread before any command can reach the store.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.hpp"
#include "store/media_schedule_store.hpp"
#include "store/settings_store.hpp"

namespace qv {

// Answers the file store, or the in-memory store with a notice in its
// startup_notices(); fails only when even the in-memory store cannot be made.
// The store's live settings hold the stored record (or the defaults) on return.
Result<std::shared_ptr<MediaScheduleStore>> open_media_schedule_store_at_start(
    std::filesystem::path const& data_dir);

}  // namespace qv
