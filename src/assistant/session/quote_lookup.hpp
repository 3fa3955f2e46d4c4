// The quotation task of a listening session: for each final segment's job it makes
// sure the slot holds the index of the session's current translation, matches the
// job on the blocking pool and delivers what it found, newest job only (a slow
// lookup never builds a backlog: jobs published meanwhile replace each other).
//
// run_quote_lookup runs on a session worker thread (session_workers.hpp) until its
// job channel closes or the session's stop is asked; a stop ends its wait for a
// running lookup at once and that lookup's suggestions are dropped. It shares with
// transcript handling only the channel, the counters (atomic), the detection state
// and the cooldown map, each held for one read or write.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "assistant/detection/quote_index.hpp"
#include "assistant/detection/quote_matching.hpp"
#include "assistant/detection/transcript_detection_state.hpp"
#include "assistant/session/marked_lock.hpp"
#include "assistant/session/session_workers.hpp"
#include "assistant/session/transcript_handler.hpp"
#include "base/result.hpp"

namespace qv {
class BibleStore;
}

namespace qv::assistant {

// A lookup slower than this is logged.
inline constexpr std::chrono::milliseconds SLOW_QUOTE_LOOKUP{1200};
// A quote found for a job that a later fragment or a voice command outdated.
inline constexpr float MAX_OUTDATED_QUOTE_CONFIDENCE = 0.89f;

// The session's quotation index: the translation last asked for, none at first.
struct QuoteIndexSlot {
    std::shared_ptr<BibleStore> store;
    MarkedLock<std::shared_ptr<quote::QuoteIndex const>> index;
};

// The slot's index when its translation is `translation` byte for byte, otherwise a
// new one, built while the slot is held and kept there (a failure keeps what the slot
// held). The errors: the store's message, the poisoned-lock sentence, or the build's
// stop sentence.
Result<std::shared_ptr<quote::QuoteIndex const>> load_quote_index(QuoteIndexSlot& slot,
                                                                  std::string_view translation,
                                                                  std::function<bool()> const& stopped = {});

// The start's build of the session's index, timed and logged ("quote index ready for
// KJV (31102 verses, 180 ms)", or "quote index unavailable: ...").
void build_session_quote_index(QuoteIndexSlot& slot, std::string const& translation,
                               std::stop_token const& stop);

struct QuoteLookupOptions {
    std::shared_ptr<LatestValueChannel<DetectionJob>> jobs;
    std::shared_ptr<QuoteIndexSlot> slot;
    std::shared_ptr<quote::QuoteMatchMemo> memo;
    std::shared_ptr<std::atomic<bool>> listening;
    std::shared_ptr<std::atomic<std::uint64_t>> quote_generation;
    std::shared_ptr<TranscriptDetectionState> state;
    std::shared_ptr<SuggestionCooldown> cooldown;
    SessionKeeping keeping;
    PostBlocking post_blocking;
};

void run_quote_lookup(QuoteLookupOptions const& options, std::stop_token const& stop);

}  // namespace qv::assistant
