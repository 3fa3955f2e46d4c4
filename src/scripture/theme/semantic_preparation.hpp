// The theme-matching preparation job and what the commands ask of it: start (one
// job per process, on the blocking pool), cancel (cooperative, between files and
// batches) and remove (the whole semantic folder). The job reads the supported
// translations, fetches and verifies both models, loads and warms them up,
// installs matching index files from the prepared bundle, builds the missing ones,
// and moves the models into the slots of the shared state. Its outcome is the
// final status it publishes.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "scripture/theme/semantic_index.hpp"
#include "scripture/theme/semantic_state.hpp"

namespace qv {

class BibleStore;
class Executors;

inline constexpr std::array<std::string_view, 5> SUPPORTED_INDEX_TRANSLATIONS = {"NKJV", "ASV", "WEB", "NIV",
                                                                                 "AMP"};
inline constexpr std::string_view LEGACY_INDEX_FILE = "bible-semantic-bge-v1.index";

// A supported translation that has verses, ready to be indexed.
struct PreparedVersion {
    std::string version;
    std::vector<CanonicalPassage> passages;
    IndexFingerprint fingerprint{};
};

struct PreparationContext {
    std::shared_ptr<SemanticState> state;
    std::shared_ptr<BibleStore> store;
    std::filesystem::path resource_dir;  // where the download list lives
};

// Starts the job unless one runs or theme matching is ready; answers the status.
SemanticStatus start_theme_matching_preparation(PreparationContext context, Executors& executors);
// The job itself (exposed for tests). Clears the running flag as its last action.
void run_semantic_preparation(PreparationContext const& context);
// Asks a running job to stop; answers the status.
SemanticStatus cancel_semantic_preparation(SemanticState& state);

// Whether the live scripture assistant has a session; an error when its registry
// cannot be read. Empty: there is no assistant in this program.
using AssistantSessionCheck = std::function<Result<bool>()>;

// Empties the slots and the index cache and deletes the semantic folder.
Result<SemanticStatus> remove_semantic_files(SemanticState& state,
                                             AssistantSessionCheck const& assistant_active);

}  // namespace qv
