/*
 * Matches transcript fragments against an index of the current translation's verses and delivers
 * the quotations found. The start-up build and the job loop share one slot, so whichever comes
 * first builds the index while the other waits on the slot's lock. For each job the loop gets the
 * index, hands the matching to the blocking pool, waits for it, then checks the listening flag and
 * the generation counter before it delivers. The stop token reaches each of the loop's waits: for
 * a job, for an index build and for a lookup.
 */
#include "assistant/session/quote_lookup.hpp"

#include <algorithm>
#include <chrono>
#include <stop_token>

#include "assistant/session/ai_session_errors.hpp"
#include "events/app_log.hpp"

namespace qv::assistant {

namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t whole_millis(Clock::duration elapsed) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::string describe_citation(CitedReference const& cited) {
    return cited.book + " " + std::to_string(cited.chapter) + ":" + std::to_string(cited.verse);
}

std::string describe_verse(Verse const& verse) {
    return verse.book + " " + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse);
}

}  // namespace

Result<std::shared_ptr<quote::QuoteIndex const>> load_quote_index(QuoteIndexSlot& slot,
                                                                  std::string_view translation,
                                                                  std::function<bool()> const& stopped) {
    // The lock is held through the whole build, so a second caller for the same translation waits
    // and then finds the finished index instead of building its own.
    auto held = slot.index.lock();
    if (held.marked()) return Error::internal(std::string(session_errors::POISONED_LOCK));
    if (*held && (*held)->translation == translation) return *held;
    // An error returned here leaves the slot usable for a later try, while an exception marks the
    // lock and makes each later load fail.
    auto built = TRY(quote::read_quote_index(*slot.store, translation, stopped));
    *held = std::make_shared<quote::QuoteIndex const>(std::move(built));
    return *held;
}

void build_session_quote_index(QuoteIndexSlot& slot, std::string const& translation,
                               std::stop_token const& stop) {
    auto const started = Clock::now();
    auto index = load_quote_index(slot, translation, [&] { return stop.stop_requested(); });
    // A failed build ends only this function: run_quote_lookup asks for the index again with its
    // next job.
    if (!index) {
        append_app_log("[ai-scripture] quote index unavailable: " + index.error().message);
        return;
    }
    append_app_log("[ai-scripture] quote index ready for " + (*index)->translation + " (" +
                   std::to_string((*index)->verses.size()) + " verses, " +
                   std::to_string(whole_millis(Clock::now() - started)) + " ms)");
    if (!(*index)->complete)
        append_app_log("[ai-scripture] quote index for " + (*index)->translation + " holds only the first " +
                       std::to_string((*index)->verses.size()) +
                       " verses: the translation is larger than it allows");
}

void run_quote_lookup(QuoteLookupOptions const& options, std::stop_token const& stop) {
    // A stop also ends the wait for the next job.
    std::stop_callback const close_on_stop(stop, [jobs = options.jobs] { jobs->close(); });
    std::uint64_t last_sequence = 0;
    while (auto received = options.jobs->receive()) {
        DetectionJob const job = std::move(*received);
        // After sequence 4, a job with 7 gives 5 < 7, so 7 - 4 - 1 = 2 fragments were skipped. The
        // test also keeps that unsigned subtraction from wrapping.
        if (last_sequence + 1 < job.sequence)
            append_app_log("[ai-scripture] quote jobs coalesced: skipped " +
                           std::to_string(job.sequence - last_sequence - 1) +
                           " transcript fragment(s) before sequence " + std::to_string(job.sequence));
        last_sequence = job.sequence;

        // Read anew for each job, so a change of translation takes effect at the next one, at the
        // cost of an index build.
        auto const translation = options.state->current_translation();
        auto index = load_quote_index(*options.slot, translation, [&] { return stop.stop_requested(); });
        if (!index) {
            // A stop makes the build fail too, and then the task ends without a log line; after
            // another failure only this job is lost.
            if (stop.stop_requested()) return;
            append_app_log("[ai-scripture] quote index refresh failed: " + index.error().message);
            continue;
        }

        auto const started = Clock::now();
        quote::QuoteJobText text{.context_text = job.context_text,
                                 .segment_text = job.segment_text,
                                 .cited_references = job.cited_references,
                                 .segment_confidence = job.segment_confidence,
                                 .lead_in = job.lead_in};
        // The task owns its text and shares ownership of the memo and the index, because a stop
        // ends this wait while the task may still be running.
        auto lookup = run_blocking<std::vector<ScriptureSuggestion>>(
            options.post_blocking,
            [text = std::move(text), memo = options.memo, index = *index] {
                return quote::match_quote_blocking(text, *memo, *index);
            },
            stop, "the quotation lookup");
        if (lookup.state == BlockingOutcome<std::vector<ScriptureSuggestion>>::State::Stopped) return;
        auto suggestions = std::move(lookup.value);

        auto const elapsed = Clock::now() - started;
        if (elapsed > SLOW_QUOTE_LOOKUP)
            append_app_log("[ai-scripture] quote lookup took " + std::to_string(whole_millis(elapsed)) +
                           " ms");
        for (auto& suggestion : suggestions)
            suggestion.source_transcript_timestamp = job.transcript_timestamp;
        // A conflict is only logged; the suggestion still goes on to delivery.
        if (!job.cited_references.empty()) {
            for (auto const& suggestion : suggestions) {
                bool const cited = std::any_of(
                    job.cited_references.begin(), job.cited_references.end(), [&](auto const& reference) {
                        return quote::cited_reference_matches(reference, suggestion.verse);
                    });
                if (!cited)
                    append_app_log("[ai-scripture] citation/quote conflict: cited " +
                                   describe_citation(job.cited_references.front()) +
                                   ", (or a cited range), quote evidence matched " +
                                   describe_verse(suggestion.verse));
            }
        }
        // Listening may have ended during the lookup: its suggestions are dropped, but the loop
        // goes on waiting for jobs.
        if (!options.listening->load()) continue;
        // A generation that moved on since the job was made outdates it: a confidence of 0.95
        // falls to 0.89, while 0.70 stays, and the current reference is left alone.
        bool const current = job.quote_generation == options.quote_generation->load();
        if (!current) {
            for (auto& suggestion : suggestions)
                suggestion.confidence = std::min(suggestion.confidence, MAX_OUTDATED_QUOTE_CONFIDENCE);
        }
        // Only a quotation that reaches the console moves the current reference: one the
        // cooldown holds back would set voice navigation back to an older verse unseen.
        for (auto suggestion = suggestions.rbegin(); suggestion != suggestions.rend(); ++suggestion) {
            Verse const verse = suggestion->verse;
            bool const delivered = deliver_suggestion(*options.cooldown, options.keeping,
                                                      std::move(*suggestion), options.state->now());
            // The walk runs from back to front, so of three suggestions the first in the list goes
            // out last and is the one that may set the reference.
            if (delivered && current && std::next(suggestion) == suggestions.rend())
                options.state->remember_reference(verse);
        }
    }
}

}  // namespace qv::assistant
