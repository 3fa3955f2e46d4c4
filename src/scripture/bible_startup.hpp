// The Bible-store step of start-up and the start of the full-text index check.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

class Executors;

// <data>/bible_data/quorvane_bible.db when anything exists there, else
// <resource>/bible_data/quorvane_bible.db whether it exists or not.
std::filesystem::path resolve_bible_db_path(std::filesystem::path const& data_dir,
                                            std::filesystem::path const& resource_dir);

// Checks <data>/bible_data/quorvane_bible.db, when anything is there, as a
// downloaded database is checked. One that fails (truncated, not a database, a
// dangling link, no verses) is renamed to "quorvane_bible.db.damaged-<secs>" beside
// it, so the store opens (a copy of) the resource Bible instead. Answers the operator's notice
// when something was wrong, none when the file is usable or absent. Start-up only.
std::optional<std::string> set_aside_damaged_bible(std::filesystem::path const& data_dir,
                                                   std::filesystem::path const& resource_dir);

// Opens the store on the resolved path with its log lines. A database found only in
// the resource folder is first copied into the data folder (the program writes
// nothing among its resources) and opened there. A missing or unusable
// file gives the empty in-memory store. Fails only for a path that is not UTF-8
// and when even the empty store cannot be made (start-up then ends).
Result<std::shared_ptr<BibleStore>> open_bible_store_at_start(std::filesystem::path const& data_dir,
                                                              std::filesystem::path const& resource_dir);

// The answer of get_startup_status.
struct StartupStatus {
    bool db_ok = false;
    std::string db_path;
    std::vector<std::string> issues;
};
json::TypeOps const& json_ops(json::Tag<StartupStatus>);

// Whether the Bible database exists where the store looks for it, and the notices
// for the operator: the missing database first, then the start-up notices and the
// application database's notices, in that order.
StartupStatus bible_startup_status(std::filesystem::path const& data_dir,
                                   std::filesystem::path const& resource_dir,
                                   std::vector<std::string> const& startup_notices,
                                   std::vector<std::string> const& storage_notices);

// Starts the index check once on the blocking pool; does not wait for it.
void start_bible_fts_check(std::shared_ptr<BibleStore> store, Executors& executors);

}  // namespace qv
