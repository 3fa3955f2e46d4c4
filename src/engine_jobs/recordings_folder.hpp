// The recordings folder (<data folder>/recordings) and its files: listing, storing a file
// sent as base64, deleting. Names are plain file names with a media extension, so no
// command reaches outside the folder or touches the running recording's hidden file.
// No lock of its own; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"

namespace qv {

struct RecordingEntry {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t modified = 0;  // Unix milliseconds; 0 before 1970
};
json::TypeOps const& json_ops(json::Tag<RecordingEntry>);

// The base64 text that decodes to at most 2 GiB.
inline constexpr std::uint64_t MAX_RECORDING_BYTES = std::uint64_t{2} << 30;
inline constexpr std::uint64_t MAX_RECORDING_BASE64 = 2'863'311'532;

// `data_dir`/recordings, made with its parents.
Result<std::filesystem::path> recordings_folder(std::filesystem::path const& data_dir);

// Trimmed, reduced to its last path component, then checked: not empty ("Recording name
// is empty"), no leading dot, no control character, a media extension.
Result<std::string> recording_name(std::string_view text);

// The folder's files (not folders, not hidden files), newest first; a file that vanishes
// while it is read is skipped.
Result<std::vector<RecordingEntry>> list_recordings(std::filesystem::path const& folder);

// The entry of one file, from its own status.
Result<RecordingEntry> recording_entry(std::filesystem::path const& path);

// Decodes `base64` piece by piece into "."name".part" and renames it over `name`.
Result<RecordingEntry> save_recording(std::filesystem::path const& folder, std::string_view file_name,
                                      std::string_view base64);

// Deletes `name`; a missing file is no error.
Result<void> delete_recording(std::filesystem::path const& folder, std::string_view file_name);

// The hidden file a running recording writes: "." + the saved name's stem + "." + `token` +
// RECORDING_TEMP_SUFFIX. Each recording has its own, so a recording cut off by a crash is
// never overwritten by the next one, and the start after the crash knows its name.
inline constexpr std::string_view RECORDING_TEMP_SUFFIX = ".recording-tmp.mp4";
std::string recording_temp_name(std::string_view final_name, std::string_view token);

// The name that says a recording was cut off: "<stem>-incomplete<extension>".
std::string incomplete_recording_name(std::string_view final_name);

// Moves `from` into `folder` as `name`, or "<stem>-2<extension>", "-3", … when that is
// taken: an earlier recording is never replaced. Answers the name used.
Result<std::string> move_to_free_name(std::filesystem::path const& folder, std::filesystem::path const& from,
                                      std::string const& name);

// At start, before any recording can run: each file a running recording left behind (the
// program was killed or lost power) is put in the list as "…-incomplete.mp4", since a
// recording's file plays up to its last second; an empty one is deleted. Answers the
// names kept, for the start-up notice.
std::vector<std::string> recover_unfinished_recordings(std::filesystem::path const& folder);

}  // namespace qv
