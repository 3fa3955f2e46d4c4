// Keeping a stored text that no longer reads: before such a record is replaced,
// its text is written to a file of its own in the data folder, so nothing the
// operator saved is lost to a default. Internal to the store module.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/result.hpp"
#include "events/app_log.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

// Writes `text` to "<stem>.unreadable-<secs>.json" in `data_dir` (with "-2",
// "-3", ... added when the name is taken) and answers the file's path.
// `stem` is chosen by the store, never taken from outside input.
Result<std::filesystem::path> keep_unreadable_text(std::filesystem::path const& data_dir,
                                                   std::string_view stem, std::string_view text);

// What became of a stored document: its record, or why it no longer reads and
// whether its text could be kept aside.
template <typename T>
struct LoadedOrSetAside {
    std::optional<T> record;        // the document read as a record
    std::string reason;             // why it did not read; empty when it did
    std::optional<Error> not_kept;  // the copy failed: the text is still only stored
};

// Reads a stored document with `read` (text -> Result<T>). When it no longer
// reads, its text is kept aside under `stem` (keep_unreadable_text) and the
// operator is told: `notice_for(kept path)` goes to the log with the reason and
// to the store's start-up notices. A copy that fails tells nobody: the caller
// decides, as it alone knows whether to go on. No store lock may be held.
template <typename T, typename Read, typename NoticeFor>
LoadedOrSetAside<T> load_or_set_aside(MediaScheduleStore& store, std::string_view stem, std::string_view text,
                                      Read const& read, NoticeFor const& notice_for) {
    Result<T> read_back = read(text);
    if (read_back) return {std::move(*read_back), {}, std::nullopt};
    LoadedOrSetAside<T> outcome{std::nullopt, read_back.error().message, std::nullopt};
    auto kept = keep_unreadable_text(store.data_dir(), stem, text);
    if (!kept) {
        outcome.not_kept = kept.error();
        return outcome;
    }
    std::string notice = notice_for(*kept);
    append_app_log(notice + " Reason: " + outcome.reason);
    store.add_startup_notice(std::move(notice));
    return outcome;
}

}  // namespace qv
