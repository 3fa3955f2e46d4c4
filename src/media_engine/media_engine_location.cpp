// The media-engine folder search, its write-once cell and the "-version" check.
#include "media_engine/media_engine_location.hpp"

#include <atomic>
#include <mutex>

#include "base/child_process.hpp"
#include "base/paths.hpp"

namespace qv {

namespace {

// `folder` is a plain field without a lock. The once_flag admits one writer, and readers may touch
// `folder` only after they have seen `written` as true.
struct EngineCell {
    std::once_flag written_once;
    std::atomic<bool> written{false};
    std::optional<std::filesystem::path> folder;  // set before `written`, never after
};

EngineCell& engine_cell() {
    static EngineCell cell;
    return cell;
}

// The error_code form makes a missing or unreadable path answer false instead of throwing. Links
// are followed, so a link to a regular file counts.
bool holds_regular_file(std::filesystem::path const& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Only builds the list; whether a folder exists is left to choose_media_engine_folder. A program
// in /work/app/target/release adds /work/app/binaries, two levels above the folder named
// "release".
std::vector<std::filesystem::path> media_engine_candidates(
    std::filesystem::path const& resource_folder,
    std::optional<std::filesystem::path> const& program_folder) {
    std::vector<std::filesystem::path> candidates;
    candidates.push_back(resource_folder / "bin");
    if (program_folder && !program_folder->empty()) {
        candidates.push_back(*program_folder / "bin");
        candidates.push_back(*program_folder);
        // A program run from a build tree (…/target/release/) finds the tools of its
        // checkout in …/binaries.
        for (auto folder = *program_folder;; folder = folder.parent_path()) {
            auto name = folder.filename().string();
            if (name == "release" || name == "debug") {
                candidates.push_back(folder.parent_path().parent_path() / "binaries");
            }
            // The root is its own parent, and a relative path ends in an empty parent; without
            // both tests the walk would not end.
            if (folder == folder.parent_path() || folder.parent_path().empty()) break;
        }
    }
    candidates.emplace_back("/usr/bin");
    return candidates;
}

std::optional<std::filesystem::path> choose_media_engine_folder(
    std::span<std::filesystem::path const> candidates) {
    for (auto const& candidate : candidates) {
        if (holds_regular_file(candidate / FFMPEG)) return candidate;
    }
    return std::nullopt;
}

void find_media_engine_folder(std::filesystem::path const& resource_folder) {
    auto& cell = engine_cell();
    std::call_once(cell.written_once, [&] {
        std::optional<std::filesystem::path> program_folder;
        if (auto program = executable_path()) program_folder = program->parent_path();
        auto candidates = media_engine_candidates(resource_folder, program_folder);
        cell.folder = choose_media_engine_folder(candidates);
        // The release store must follow the write to `folder`: it pairs with the acquire load in
        // cached_media_engine_location, so a reader that sees true also sees the finished path.
        cell.written.store(true, std::memory_order_release);
    });
}

std::optional<std::filesystem::path> cached_media_engine_location() {
    auto& cell = engine_cell();
    if (!cell.written.load(std::memory_order_acquire)) return std::nullopt;
    return cell.folder;
}

// symlink_status does not follow links, so the entry counts even when it is a link whose target is
// gone.
std::filesystem::path find_tool_in_dir(std::optional<std::filesystem::path> const& folder,
                                       std::string_view tool) {
    if (folder) {
        auto path = *folder / tool;
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
    }
    return std::filesystem::path(tool);
}

std::filesystem::path media_engine_path(std::string_view tool) {
    return find_tool_in_dir(cached_media_engine_location(), tool);
}

bool media_engine_answers(std::filesystem::path const& tool, std::chrono::milliseconds limit) {
    auto output = ChildProcess::run({
        .program = tool,
        .arguments = {"-version"},
        .timeout = limit,
        .stdout_mode = Stdio::Null,
        .stderr_mode = Stdio::Null,
    });
    return output && output->exit_code == 0;
}

// Must run after find_media_engine_folder: before that, the path falls back to the bare tool name,
// and the answer to that check would be kept for the rest of the process.
bool locate_media_engine() {
    // One check per process: concurrent first callers wait for the same answer.
    static bool const answers = media_engine_answers(media_engine_path(FFMPEG));
    return answers;
}

}  // namespace qv
