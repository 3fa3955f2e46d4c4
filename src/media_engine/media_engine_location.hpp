// Where the FFmpeg tools are. Start-up searches once for the folder holding
// "ffmpeg" and writes it into a write-once cell (or that none holds it); every
// later reader, on any thread, sees that value without a lock. The working folder
// is never searched: a tool planted there would run with the operator's rights.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr std::string_view FFMPEG = "ffmpeg";
inline constexpr std::string_view FFPROBE = "ffprobe";

// The candidate folders, nearest first: R/bin; then P/bin and P; then, for each
// folder A named "release" or "debug" on the way from P up to the root,
// A/../../binaries; /usr/bin last. R is the resource folder, P the program's folder
// (none when unknown).
std::vector<std::filesystem::path> media_engine_candidates(
    std::filesystem::path const& resource_folder, std::optional<std::filesystem::path> const& program_folder);

// The first candidate holding "ffmpeg" as a regular file (a folder of that name
// does not count).
std::optional<std::filesystem::path> choose_media_engine_folder(
    std::span<std::filesystem::path const> candidates);

// Start-up's search; writes the cell once (later calls change nothing). Logs nothing.
void find_media_engine_folder(std::filesystem::path const& resource_folder);

// The folder found at start-up, or none (not found, or not searched yet).
std::optional<std::filesystem::path> cached_media_engine_location();

// folder/tool when a folder is given and that entry exists; else the bare tool
// name, which ChildProcess looks up on PATH.
std::filesystem::path find_tool_in_dir(std::optional<std::filesystem::path> const& folder,
                                       std::string_view tool);

// find_tool_in_dir(cached_media_engine_location(), tool).
std::filesystem::path media_engine_path(std::string_view tool);

// Runs `tool -version` within `limit`; true when it starts and exits with 0.
bool media_engine_answers(std::filesystem::path const& tool,
                          std::chrono::milliseconds limit = std::chrono::seconds(10));

// Whether the engine runs: media_engine_answers(media_engine_path("ffmpeg")), run
// once per process and then kept. It blocks while the check runs, so call it from
// an async command or the blocking pool, never from the main thread.
bool locate_media_engine();

}  // namespace qv
