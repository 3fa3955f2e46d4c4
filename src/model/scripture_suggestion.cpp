// Key table of ScriptureSuggestion. The optional keys may also be missing from the
// end of the array form; null reads as absent for them and as an error elsewhere.
#include "model/scripture_suggestion.hpp"

namespace qv {

// Six keys are required: id, detection, confidence, evidence, verse and timestamp. A suggestion
// holding nothing more is written with just those six in object form. The other twelve pair a
// default on reading with omission on writing, so an absent value comes back as none, and an empty
// evidence list as empty.
json::TypeOps const& json_ops(json::Tag<ScriptureSuggestion>) {
    using S = ScriptureSuggestion;
    // Row order is also the order of the array form. `evidenceTypes` stands third, ahead of
    // required values, so it cannot be dropped from the end as the later optional keys can; new
    // optional keys belong last.
    static json::TypeOps const ops = json::record<S>(
        "ScriptureSuggestion",
        {
            json::field("id", &S::id),
            json::field("detection", &S::detection),
            json::field("evidenceTypes", &S::evidence_types).or_default({}).omit_when_empty(),
            json::field("confidence", &S::confidence),
            json::field("evidence", &S::evidence),
            json::field("verse", &S::verse),
            json::field("timestamp", &S::timestamp),
            json::field("sourceTranscriptTimestamp", &S::source_transcript_timestamp)
                .none_by_default()
                .omit_when_none(),
            json::field("groupId", &S::group_id).none_by_default().omit_when_none(),
            json::field("rank", &S::rank).none_by_default().omit_when_none(),
            json::field("passageStart", &S::passage_start).none_by_default().omit_when_none(),
            json::field("passageEnd", &S::passage_end).none_by_default().omit_when_none(),
            json::field("similarity", &S::similarity).none_by_default().omit_when_none(),
            json::field("margin", &S::margin).none_by_default().omit_when_none(),
            json::field("quoteSupport", &S::quote_support).none_by_default().omit_when_none(),
            json::field("matchingVersion", &S::matching_version).none_by_default().omit_when_none(),
            json::field("rareWordCount", &S::rare_word_count).none_by_default().omit_when_none(),
            json::field("citationConflict", &S::citation_conflict).none_by_default().omit_when_none(),
        });
    return ops;
}

}  // namespace qv
