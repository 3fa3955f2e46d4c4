/*
 * Takes detection jobs from a channel one at a time, runs a blocking theme search for each usable
 * one and either delivers suggestions or reports why there are none. A job is checked against the
 * listening flag and the generation counter before the search and again after it, because both can
 * change while it runs. What the search returns is then filtered by is_stable_theme or by the
 * passages remembered from the search before. That memory lives in SemanticSequence and is used by
 * the single thread inside run(), so it needs no lock. run_semantic_sequence ties a stop request
 * to closing the channel, so that a stop also reaches a loop that waits for its next job.
 */
#include "assistant/session/semantic_sequence.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "json/json.hpp"
#include "scripture/theme/semantic_state.hpp"

namespace qv::assistant {

namespace {

using Clock = std::chrono::steady_clock;

// Book, chapter and verse number alone make the key, so "John", 3 and 16 give "John:3:16". Two
// matches that differ in any other field still count as the same passage when one thought confirms
// another.
std::string passage_key(Verse const& verse) {
    return verse.book + ":" + std::to_string(verse.chapter) + ":" + std::to_string(verse.verse);
}

// "Some(0.86)" or "None": the shortest text that reads back as the same float.
std::string optional_float(std::optional<float> value) {
    if (!value) return "None";
    char buffer[32];
    // to_chars writes no terminating zero, so the string is cut at written.ptr. The shortest form
    // of a float is far below 32 characters, so the buffer cannot run out.
    auto const written = std::to_chars(buffer, buffer + sizeof buffer, *value);
    return "Some(" + std::string(buffer, written.ptr) + ")";
}

std::string one_decimal(double value) {
    char buffer[48];
    // snprintf is given the buffer size, so a huge value is cut short instead of overrunning:
    // 12.34 becomes "12.3".
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// Extraction skips runs of white space, so leading, trailing and doubled spaces add nothing: "
// for God  so " counts 3, and an empty text counts 0.
std::uint64_t white_space_words(std::string_view text) {
    std::istringstream stream{std::string(text)};
    std::uint64_t count = 0;
    for (std::string word; stream >> word;) ++count;
    return count;
}

// Measured on the steady clock, so a change of the wall clock cannot bend a latency or make it
// negative.
double elapsed_millis(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// What one retrieval came to: the search's answer, or the text of the fault that
// ended it.
struct Retrieval {
    // Two layers of failure: the optional is empty when the search threw, while the inner Result
    // carries an error the search returned. handle() only logs the first, but answers the second
    // with an "error" diagnostic and forgets the previous passages.
    std::optional<Result<ThemeSearchResult>> result;
    std::string fault;
};

class SemanticSequence {
public:
    SemanticSequence(SemanticSequenceOptions const& options, std::stop_token const& stop)
        : m_options(options), m_stop(stop) {}

    // A job that is discarded or fails still returns true from handle() and the loop goes on. It
    // ends when receive() yields nothing or when handle() finds the listening session over.
    void run() {
        while (auto received = m_options.jobs->receive()) {
            if (!handle(*received)) return;
        }
    }

private:
    // False when the task ends.
    bool handle(DetectionJob const& job) {
        auto const sequence = std::to_string(job.sequence);
        // A gap in the numbers shows how many jobs were replaced before this one was taken: after
        // sequence 4, a job with sequence 7 logs 7 - 4 - 1 = 2 skipped. With the starting value 0,
        // a first job numbered 1 logs nothing.
        if (m_last_sequence + 1 < job.sequence)
            append_app_log("[ai-scripture] semantic jobs coalesced: skipped " +
                           std::to_string(job.sequence - m_last_sequence - 1) +
                           " transcript fragment(s) before sequence " + sequence);
        // Recorded before the early returns below, so a job that is discarded here is not counted
        // as skipped by the next one.
        m_last_sequence = job.sequence;

        if (!m_options.listening->load()) {
            append_app_log("[ai-scripture] semantic sequence " + sequence +
                           " skipped: listening session ended before retrieval started");
            return false;
        }
        if (job.semantic_generation != m_options.semantic_generation->load()) {
            append_app_log("[ai-scripture] semantic sequence " + sequence +
                           " discarded: voice navigation or translation change superseded it");
            // Passages found before the navigation or translation change must not confirm a
            // candidate found after it, so the next job starts with no history.
            m_previous_keys.clear();
            return true;
        }
        if (!m_options.theme.is_ready()) {
            auto state = m_options.theme.status_state();
            // Jobs keep coming while the search is unavailable, so the log gets one line per
            // change of state and not one per job.
            if (!m_unavailable_logged || *m_unavailable_logged != state) {
                append_app_log("[ai-scripture] semantic suggestions unavailable (state=" + state +
                               "); quote and reference detection remain active");
                m_unavailable_logged = std::move(state);
            }
            return true;
        }
        // Forgotten once the search is ready, so a later outage is logged again even if it has the
        // same state as the last one.
        m_unavailable_logged.reset();

        auto const started = Clock::now();
        // Read for each job, so a translation changed during the session applies from the next
        // search on.
        auto const translation = m_options.state->current_translation();
        // The closure carries its own search function, text and translation, because a stop ends
        // the wait while the search may still be running, and by then the job and this object can
        // be gone. The measured latency includes any wait for a free pool thread.
        auto retrieval = run_blocking<Retrieval>(
            m_options.post_blocking,
            [search = m_options.theme.search, text = job.last_words_text, translation] {
                // Catching here keeps the exception's own text for the log line further down.
                try {
                    return Retrieval{.result = search(text, translation), .fault = {}};
                } catch (std::exception const& fault) {
                    return Retrieval{.result = std::nullopt, .fault = fault.what()};
                }
            },
            m_stop, "the theme retrieval");
        double const latency = elapsed_millis(started);
        using State = BlockingOutcome<Retrieval>::State;
        // Comes before any use of the result: a stopped wait has none to offer, and a session that
        // ended meanwhile must not emit or suggest anything.
        if (retrieval.state == State::Stopped || !m_options.listening->load()) {
            append_app_log("[ai-scripture] semantic sequence " + sequence +
                           " discarded: listening session ended during retrieval (" +
                           std::to_string(static_cast<std::uint64_t>(latency)) + " ms)");
            return false;
        }
        if (job.semantic_generation != m_options.semantic_generation->load()) {
            append_app_log(
                "[ai-scripture] semantic sequence " + sequence +
                " discarded: voice navigation or translation change superseded it during retrieval");
            m_previous_keys.clear();
            return true;
        }
        // Faulted is tested first, so the value is not asked for a result after a fault. A caught
        // exception arrives here as an empty result. Unlike a returned error, neither clears the
        // previous passages.
        if (retrieval.state == State::Faulted || !retrieval.value.result) {
            auto const fault =
                retrieval.value.fault.empty() ? std::string("an unknown fault") : retrieval.value.fault;
            append_app_log("[ai-scripture] semantic sequence " + sequence + " worker stopped: " + fault);
            return true;
        }
        auto& searched = *retrieval.value.result;
        if (!searched) {
            m_previous_keys.clear();
            // A failed search returns no diagnostic to take thresholds from, so the fixed
            // constants fill those two fields.
            emit_semantic_diagnostic({.state = "error",
                                      .reason = searched.error().message,
                                      .query_words = white_space_words(job.last_words_text),
                                      .context_segments = job.context_segments,
                                      .similarity = std::nullopt,
                                      .margin = std::nullopt,
                                      .minimum_similarity = ERROR_DIAGNOSTIC_MINIMUM_SIMILARITY,
                                      .minimum_margin = ERROR_DIAGNOSTIC_MINIMUM_MARGIN,
                                      .latency_ms = latency,
                                      .candidates = {}});
            append_app_log("[ai-scripture] semantic sequence " + sequence +
                           " failed: " + searched.error().message);
            return true;
        }

        auto& result = *searched;
        auto& diagnostic = result.diagnostic;
        // The context count comes from the job and the latency was measured around the whole wait,
        // so both are set here, before the diagnostic is first emitted.
        diagnostic.context_segments = job.context_segments;
        diagnostic.latency_ms = latency;
        emit_semantic_diagnostic(diagnostic);
        auto const now = unix_now_millis();
        // Guards the subtraction when the transcript is stamped ahead of this clock: now 5000 and
        // timestamp 4200 give 800, while timestamp 5100 gives 0 instead of a wrapped number.
        std::uint64_t const source_age = now > job.transcript_timestamp ? now - job.transcript_timestamp : 0;
        append_app_log(
            "[ai-scripture] semantic sequence=" + sequence + " " + diagnostic.state + " similarity=" +
            optional_float(diagnostic.similarity) + " margin=" + optional_float(diagnostic.margin) +
            " candidates=" + std::to_string(result.matches.size()) + " latency_ms=" + one_decimal(latency) +
            " source_age_ms=" + std::to_string(source_age) +
            " newer_pending=" + (m_options.jobs->pending() ? "true" : "false") + ": " + diagnostic.reason);

        if (result.matches.empty()) {
            // An empty result breaks the chain: a passage found before it needs two thoughts in a
            // row again.
            m_previous_keys.clear();
            return true;
        }
        std::set<std::string> keys;
        // Points into result.matches, which stays alive and unchanged until deliver() has
        // returned.
        std::vector<ThemeMatch const*> kept;
        for (auto const& match : result.matches) {
            auto key = passage_key(match.verse);
            // With similarity 0.70 and margin 0.03 a passage fails on its own; it is kept only if
            // the previous thought's set holds its key. That set stays untouched during the loop,
            // so two matches in one result cannot confirm each other.
            if (is_stable_theme(match.similarity, match.margin) || m_previous_keys.contains(key))
                kept.push_back(&match);
            // Every candidate is remembered, kept or not; otherwise a weak one could never be
            // confirmed by the next thought.
            keys.insert(std::move(key));
        }
        // Replaces the old set instead of adding to it, so a passage missing from one thought
        // loses its standing.
        m_previous_keys = std::move(keys);
        if (kept.empty()) {
            // A second diagnostic for the same job: the search's numbers stay, while state and
            // reason now say that candidates exist but none may be suggested yet.
            diagnostic.state = "waiting";
            diagnostic.reason = std::string(WAITING_REASON);
            emit_semantic_diagnostic(diagnostic);
            return true;
        }
        deliver(job, kept);
        return true;
    }

    void deliver(DetectionJob const& job, std::vector<ThemeMatch const*> const& kept) {
        // One group id ties together the suggestions of a single thought, while each also gets an
        // id of its own.
        std::string const group = new_uuid_v4();
        std::vector<ScriptureSuggestion> suggestions;
        for (auto const* match : kept) {
            ScriptureSuggestion suggestion;
            suggestion.id = new_uuid_v4();
            suggestion.detection = "paraphrase";
            suggestion.confidence = match->confidence;
            suggestion.evidence = job.last_words_text;
            suggestion.verse = match->verse;
            suggestion.timestamp = unix_now_millis();
            suggestion.source_transcript_timestamp = job.transcript_timestamp;
            suggestion.group_id = group;
            suggestion.rank = match->rank;
            // A negative position becomes 0 before the cast; unclamped, -1 would turn into
            // 4294967295.
            suggestion.passage_start = static_cast<std::uint32_t>(std::max(match->passage_start, 0));
            suggestion.passage_end = static_cast<std::uint32_t>(std::max(match->passage_end, 0));
            suggestion.similarity = match->similarity;
            suggestion.margin = match->margin;
            suggestions.push_back(std::move(suggestion));
        }
        // The first kept candidate last, so that it is the newest in the console.
        for (auto suggestion = suggestions.rbegin(); suggestion != suggestions.rend(); ++suggestion)
            deliver_suggestion(*m_options.cooldown, m_options.keeping, std::move(*suggestion),
                               m_options.state->now());
    }

    // Held by reference, so both must outlive this object. They do, since run_semantic_sequence
    // uses it as a temporary within its own call.
    SemanticSequenceOptions const& m_options;
    std::stop_token const& m_stop;
    std::set<std::string> m_previous_keys;
    std::uint64_t m_last_sequence = 0;
    // Empty while the search is ready; otherwise the state that was logged last.
    std::optional<std::string> m_unavailable_logged;
};

}  // namespace

ThemeSearchAccess theme_search_access(std::shared_ptr<SemanticState> state,
                                      std::shared_ptr<BibleStore> store) {
    // Each closure shares ownership of what it captures, so a search still running on the pool
    // keeps the state and the store alive after the session has gone.
    return {
        .is_ready = [state] { return state && state->is_ready(); },
        .status_state =
            [state] { return state ? state->snapshot_status().state : std::string("notPrepared"); },
        .search = [state, store](std::string_view text,
                                 std::string_view translation) -> Result<ThemeSearchResult> {
            // Dereferences both pointers without a check, so callers ask is_ready() first, as
            // handle() does; that covers a null state, but the store must not be null.
            return search_semantic_passages(text, translation, *state, *store);
        },
    };
}

void emit_semantic_diagnostic(ThemeSearchDiagnostic const& diagnostic) {
    // The plain emission: a diagnostic nobody received is simply gone.
    if (auto delivered = event_bus().deliver(events::AI_SCRIPTURE_DIAGNOSTIC, json::to_compact(diagnostic),
                                             json::to_value(diagnostic));
        !delivered)
        return;
}

// Both limits are inclusive and both must hold: 0.80 with 0.08 passes, while 0.95 with 0.05 fails
// because a rival passage is too close.
bool is_stable_theme(float similarity, float margin) {
    // Comparisons with NaN are false, so a NaN fails here.
    return similarity >= STABLE_THEME_SIMILARITY && margin >= STABLE_THEME_MARGIN;
}

void run_semantic_sequence(SemanticSequenceOptions const& options, std::stop_token const& stop) {
    // If the stop was requested already, the callback runs right here, and the channel is closed
    // before the loop first receives. Its destructor unregisters it when the function returns.
    std::stop_callback const close_on_stop(stop, [jobs = options.jobs] { jobs->close(); });
    SemanticSequence(options, stop).run();
}

}  // namespace qv::assistant
