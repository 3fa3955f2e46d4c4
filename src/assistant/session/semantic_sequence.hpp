// The theme task of a listening session: for each assembled thought it asks the
// on-device theme search which passages the last words are about, reports every
// outcome as "ai-scripture-diagnostic", and suggests a passage only once the match is
// stable: at once when the search is clearly confident (similarity at least 0.80 and
// margin at least 0.08), otherwise when the passage was also a candidate of the
// previous thought. Newest thought only: thoughts published during a retrieval
// replace each other.
//
// run_semantic_sequence runs on a session worker thread (session_workers.hpp); the
// retrieval runs on the blocking pool. A stop ends its wait for a running retrieval at
// once and that retrieval's result is dropped. Its own state (the previous thought's
// passages, the last sequence, the last unavailable state) is touched only by it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "assistant/detection/transcript_detection_state.hpp"
#include "assistant/session/session_workers.hpp"
#include "assistant/session/transcript_handler.hpp"
#include "base/result.hpp"
#include "scripture/theme/theme_search.hpp"

namespace qv {
class BibleStore;
class SemanticState;
}  // namespace qv

namespace qv::assistant {

inline constexpr float STABLE_THEME_SIMILARITY = 0.80f;
inline constexpr float STABLE_THEME_MARGIN = 0.08f;
// What the "error" diagnostic reports as the search's own thresholds.
inline constexpr float ERROR_DIAGNOSTIC_MINIMUM_SIMILARITY = 0.62f;
inline constexpr float ERROR_DIAGNOSTIC_MINIMUM_MARGIN = 0.025f;
inline constexpr std::string_view WAITING_REASON =
    "Possible theme is not stable yet; waiting for the next assembled thought to confirm it.";

// The theme matching the task uses: readiness, the status state and the blocking
// search (tests script all three).
struct ThemeSearchAccess {
    std::function<bool()> is_ready;
    std::function<std::string()> status_state;
    std::function<Result<ThemeSearchResult>(std::string_view text, std::string_view translation)> search;
};

// The landed theme matching over the shared state and the Bible store.
ThemeSearchAccess theme_search_access(std::shared_ptr<SemanticState> state,
                                      std::shared_ptr<BibleStore> store);

// Emits "ai-scripture-diagnostic" to every window; a failed emit is ignored.
void emit_semantic_diagnostic(ThemeSearchDiagnostic const& diagnostic);

// Whether a candidate passes on its own: a NaN similarity or margin never does.
bool is_stable_theme(float similarity, float margin);

struct SemanticSequenceOptions {
    std::shared_ptr<LatestValueChannel<DetectionJob>> jobs;
    std::shared_ptr<std::atomic<bool>> listening;
    std::shared_ptr<std::atomic<std::uint64_t>> semantic_generation;
    std::shared_ptr<TranscriptDetectionState> state;
    ThemeSearchAccess theme;
    std::shared_ptr<SuggestionCooldown> cooldown;
    SessionKeeping keeping;
    PostBlocking post_blocking;
};

void run_semantic_sequence(SemanticSequenceOptions const& options, std::stop_token const& stop);

}  // namespace qv::assistant
