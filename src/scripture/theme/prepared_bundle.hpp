// The prepared bundle: a ZIP archive of index files computed with the same
// embedding model, downloaded during a preparation when a supported translation
// lacks a usable index. The archive is pinned by its SHA-256 digest, streamed to
// "prebuilt-bundle.zip.part" under a size limit, and each entry is read through a
// bound that fits the index it should be; an index is installed only when it
// matches the user's own Bible text (fingerprint, dimension, passage count).
// Runs on the preparation job's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace qv {

class SemanticState;
struct PreparedVersion;
struct ThemeSources;

inline constexpr std::uint64_t MAX_BUNDLE_BYTES = 536870912;
inline constexpr std::string_view BUNDLE_PART_FILE = "prebuilt-bundle.zip.part";

struct BundleLimits {
    std::uint64_t max_bytes = MAX_BUNDLE_BYTES;  // a bundle of exactly this size is accepted
};

// "Downloading theme-matching data… 3 MB": the whole megabytes nearest to `received`.
std::string bundle_progress_message(std::uint64_t received);

// True when the translation has no usable index file in the folder.
bool needs_prepared_index(std::filesystem::path const& folder, PreparedVersion const& version,
                          std::uint32_t dimension);

// The number of index files installed, or a sentence (the cancellation sentence
// when the cancel flag stopped it).
Result<std::size_t> download_semantic_files(SemanticState& state, ThemeSources const& sources,
                                            std::vector<PreparedVersion> const& versions,
                                            std::uint32_t dimension, BundleLimits const& limits = {});

// Writes the bytes to the temporary path, then renames it over the target.
Result<void> install_index_bytes(std::filesystem::path const& temporary, std::string_view bytes,
                                 std::filesystem::path const& target);

}  // namespace qv
