/*
 * Turns decoded provider messages into transcript segments and scripture suggestions.
 * handle_transcript stores final segments in the session record, publishes the segment, then
 * splits: interim text gets a quick reference search, while final text also passes the voice
 * commands, joins the sliding window and becomes a job for the quotation and theme channels. Both
 * paths send suggestions through emit_scripture_suggestion, which stores, logs and publishes. They
 * share a cooldown map that limits repeats, and neither its lock nor the session's is held while
 * an event goes out.
 */
#include "assistant/session/transcript_handler.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "assistant/session/ai_session_errors.hpp"
#include "assistant/session/voice_commands.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "events/app_log.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "model/transcript_segment.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/scripture_words.hpp"
#include "scripture/unicode_text.hpp"

namespace qv::assistant {

namespace {

using Clock = std::chrono::steady_clock;

// An interim search sees only the last 64 tokens, so a citation further back in a long message is
// no longer found by it.
constexpr std::size_t INTERIM_TOKEN_SPAN = 64;
constexpr std::size_t EVIDENCE_WORDS = 48;
constexpr auto CURRENT_THOUGHT_GAP = std::chrono::seconds(6);

// Searched for in the output of normalize_phrase_text, so an entry not written in that normalised
// form would never match.
constexpr std::string_view QUOTATION_LEAD_INS[] = {
    "it is written",          "as it is written",     "the scripture says",       "the scripture saith",
    "the scripture tells us", "the bible says",       "the bible tells us",       "the bible declares",
    "the word tells us",      "the word of god says", "the word of god tells us", "it says",
    "thus saith the lord",    "in the book of",
};

// The last MAX_SEGMENT_TEXT_BYTES of the text, starting at a character boundary.
std::string_view bounded_text(std::string_view text) {
    if (text.size() <= MAX_SEGMENT_TEXT_BYTES) return text;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the start moves past them: a cut
    // inside a three-byte character drops its remaining one or two bytes, and the result is
    // slightly shorter than the limit.
    std::size_t start = text.size() - MAX_SEGMENT_TEXT_BYTES;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return text.substr(start);
}

std::vector<std::string> split_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream stream{std::string(text)};
    for (std::string word; stream >> word;) words.push_back(std::move(word));
    return words;
}

std::string join(std::vector<std::string> const& parts, std::size_t from = 0) {
    std::string joined;
    for (std::size_t index = from; index < parts.size(); ++index) {
        if (!joined.empty()) joined += ' ';
        joined += parts[index];
    }
    return joined;
}

std::string last_words(std::string_view text, std::size_t count) {
    auto const words = split_white_space(text);
    return join(words, words.size() > count ? words.size() - count : 0);
}

template <class T>
std::vector<T> last_of(std::vector<T> const& items, std::size_t count) {
    return {items.end() - static_cast<std::ptrdiff_t>(std::min(count, items.size())), items.end()};
}

bool has_verse_word(std::vector<std::string> const& words) {
    return std::any_of(words.begin(), words.end(), [](auto const& word) { return is_verse_keyword(word); });
}

std::string format_confidence(float confidence) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(confidence));
    return buffer;
}

// The last sentence when it is a whole one of at least 5 words, else the last two; at
// most the last 48 words.
std::string last_words_of_thought(std::string_view thought) {
    std::vector<std::string> sentences;
    std::string current;
    auto flush = [&] {
        auto trimmed = scripture::trim_white_space(current);
        if (!trimmed.empty()) sentences.emplace_back(trimmed);
        current.clear();
    };
    for (char c : thought) {
        current += c;
        if (c == '.' || c == '!' || c == '?') flush();
    }
    flush();
    if (sentences.empty()) return {};
    auto const& last = sentences.back();
    // A short or unfinished ending takes the sentence before it along: "God is love. For he so" is
    // kept entire, while "Let us pray. For God so loved the world." leaves only its second
    // sentence, which has six words and an end mark.
    bool const whole = split_white_space(last).size() >= 5 &&
                       (last.back() == '.' || last.back() == '!' || last.back() == '?');
    std::vector<std::string> const kept = last_of(sentences, whole ? 1 : 2);
    return last_words(join(kept), EVIDENCE_WORDS);
}

// The suggestion itself holds the first verse; the last one is kept beside it because
// remember_reference is given the end of the passage.
struct BuiltSuggestion {
    ScriptureSuggestion suggestion;
    Verse last_verse;
};

std::optional<BuiltSuggestion> reference_suggestion(BibleStore& store, CitedReference const& reference,
                                                    std::string const& translation, float confidence,
                                                    std::string evidence, std::uint64_t segment_timestamp) {
    // The cap counts the first verse, so a long range is cut to MAX_PASSAGE_VERSES verses. An end
    // before the start yields no verses and so no suggestion.
    std::uint32_t const last =
        std::min(reference.end_verse.value_or(reference.verse), reference.verse + MAX_PASSAGE_VERSES - 1);
    auto verses =
        fetch_verse_range(store, reference.book, translation, reference.chapter, reference.verse, last);
    if (verses.empty()) return std::nullopt;
    ScriptureSuggestion suggestion;
    suggestion.id = new_uuid_v4();
    suggestion.detection = "reference";
    suggestion.confidence = confidence;
    suggestion.evidence = std::move(evidence);
    suggestion.verse = verses.front();
    suggestion.timestamp = unix_now_millis();
    suggestion.source_transcript_timestamp = segment_timestamp;
    suggestion.passage_start = reference.verse;
    // The end comes from the verses found, not from the citation: verses 35 to 40 of a chapter
    // with 36 verses end at 36. A single verse leaves the end untouched.
    if (verses.back().verse > verses.front().verse)
        suggestion.passage_end = static_cast<std::uint32_t>(verses.back().verse);
    return BuiltSuggestion{std::move(suggestion), verses.back()};
}

// The caller has to hold the cooldown lock. Clearing old entries here also keeps the map from
// growing through a long session.
void drop_expired(std::unordered_map<std::string, Clock::time_point>& sent, Clock::time_point now) {
    std::erase_if(sent, [&](auto const& entry) { return now - entry.second > SUGGESTION_COOLDOWN; });
}

// Interim text may still change, so this path neither touches the transcript window nor publishes
// jobs, and its confidence stays at 0.89 or below.
void run_interim(TranscriptContext& context, std::vector<std::string> const& tokens,
                 std::vector<std::string> const& words, std::string const& text, std::uint64_t timestamp) {
    auto& state = context.state;
    state.remember_spoken_book(tokens, {});
    auto const recent_tokens = last_of(tokens, INTERIM_TOKEN_SPAN);
    auto references = detect_spoken_references(recent_tokens, state.catalog());
    if (references.empty()) {
        auto const recent_words = last_of(words, INTERIM_TOKEN_SPAN);
        if (auto contextual = state.detect_contextual_reference(recent_words))
            references.push_back(*contextual);
    }
    state.remember_spoken_book(tokens, references);
    state.update_chapter_pending(tokens, references.size());
    auto const translation = state.current_translation();
    for (auto const& reference : references) {
        float const confidence = is_chapter_only_reference(reference, text) ? 0.85f : 0.89f;
        auto built = reference_suggestion(context.store, reference, translation, confidence,
                                          last_words(text, EVIDENCE_WORDS), timestamp);
        if (!built) continue;
        auto const key = suggestion_key(built->suggestion);
        auto const now = state.now();
        {
            auto sent = context.window.cooldown->lock();
            // A held-back repeat does not renew its time stamp, so a reference that stays in the
            // text goes out again once INTERIM_REPEAT_SPAN has passed. With a marked lock the
            // check is skipped and the suggestion is emitted all the same.
            if (!sent.marked()) {
                drop_expired(*sent, now);
                auto found = sent->find(key);
                if (found != sent->end() && now - found->second <= INTERIM_REPEAT_SPAN) continue;
                (*sent)[key] = now;
            }
        }
        state.note_interim_verse(built->suggestion.verse);
        emit_scripture_suggestion(std::move(built->suggestion), context.keeping);
    }
}

void run_final(TranscriptContext& context, std::vector<std::string> const& tokens,
               std::vector<std::string> const& words, ProviderTranscript const& event,
               std::string const& text, std::uint64_t timestamp) {
    auto& state = context.state;
    auto& window = context.window;
    auto references = detect_spoken_references(tokens, state.catalog());
    state.remember_spoken_book(tokens, references);
    // When handle_voice_command returns false the segment is used up: it is already stored and
    // published, but it enters neither the window nor the chapter anchor, and no job is made from
    // it.
    if (auto const command = detect_voice_command(text, !references.empty(), state.allowed_translations());
        command.found() &&
        !handle_voice_command(
            context, {.text = text, .timestamp = timestamp, .has_references = !references.empty()}, command))
        return;
    // Has to come before chapter_anchor() is read below, so that the contextual search sees the
    // anchor as this segment left it.
    state.update_chapter_anchor(tokens, references);

    auto const now = state.now();
    window.window.emplace_back(now, text);
    // The entry just added has age zero and survives the trimming, so the window is never empty
    // afterwards and size() - 1 below cannot wrap.
    while (!window.window.empty() && now - window.window.front().first > TRANSCRIPT_WINDOW_SPAN)
        window.window.pop_front();

    std::vector<std::string> texts;
    for (auto const& entry : window.window) texts.push_back(entry.second);
    std::string const context_text = join(texts);
    std::string const last_pair = join(texts, texts.size() > 2 ? texts.size() - 2 : 0);
    // Walks back from the newest segment while neighbours are at most 6 seconds apart. With
    // segments at 0, 10, 14 and 19 seconds the gaps are 10, 4 and 5, so the thought starts at
    // index 1 and context_segments becomes 3.
    std::size_t thought_start = window.window.size() - 1;
    while (thought_start > 0 &&
           window.window[thought_start].first - window.window[thought_start - 1].first <= CURRENT_THOUGHT_GAP)
        --thought_start;
    std::uint64_t const context_segments = window.window.size() - thought_start;
    std::string const last_words_text = last_words_of_thought(join(texts, thought_start));
    std::uint64_t const quote_generation = ++*window.quote_generation;

    // True for a reference from this segment or from the contextual lookup; false for one found by
    // searching the last two segments together, where an earlier segment's citation can turn up
    // again. Only the second kind can be held back by the cooldown.
    bool own = !references.empty();
    if (references.empty()) {
        // With an anchor set and a verse word present, the previous segment is read along, because
        // a chapter and its verse may fall into separate segments.
        auto const anchored = state.chapter_anchor().has_value() && has_verse_word(words);
        auto const contextual_words = anchored ? detection_tokens(last_pair) : words;
        if (auto contextual = state.detect_contextual_reference(contextual_words)) {
            references.push_back(*contextual);
            own = true;
        } else {
            references = detect_spoken_references(detection_tokens(last_pair), state.catalog());
        }
    }
    state.update_chapter_pending(tokens, references.size());

    if (!references.empty()) {
        auto const translation = state.current_translation();
        // A confidence of 0.9 gives 0.92 + 0.063 = 0.983. One poorly heard word does not lower
        // that by itself: a lowest word of 0.4 caps the value at 0.89 when the overall confidence
        // is 0.8, but not when it is 0.9.
        float const base = std::clamp(0.92f + 0.07f * event.confidence, 0.0f, 0.99f);
        bool const weak =
            event.min_word_confidence && *event.min_word_confidence < 0.55f && event.confidence < 0.85f;
        // Goes backwards, so the first reference in the list is the last one emitted and passed to
        // remember_reference.
        for (auto reference = references.rbegin(); reference != references.rend(); ++reference) {
            float confidence = is_chapter_only_reference(*reference, text) ? 0.85f : base;
            if (weak) confidence = std::min(confidence, 0.89f);
            auto built =
                reference_suggestion(context.store, *reference, translation, confidence, text, timestamp);
            if (!built) continue;
            // Only a suggestion the console receives moves the current reference: a
            // context reference held back by the cooldown names an older verse, and
            // voice navigation would silently go back to it.
            if (own) {
                state.remember_reference(built->last_verse);
                {
                    // The time is noted although this suggestion goes out regardless, so that the
                    // next segment's search of the last pair does not send it again.
                    auto sent = window.cooldown->lock();
                    if (!sent.marked()) {
                        drop_expired(*sent, state.now());
                        (*sent)[suggestion_key(built->suggestion)] = state.now();
                    }
                }
                emit_scripture_suggestion(std::move(built->suggestion), context.keeping);
            } else if (deliver_suggestion(*window.cooldown, context.keeping, std::move(built->suggestion),
                                          state.now())) {
                state.remember_reference(built->last_verse);
            }
        }
    }

    // Wraps to 1, so 0 is never handed out here.
    window.sequence = window.sequence == UINT64_MAX ? 1 : window.sequence + 1;
    auto const canonical = normalize_phrase_text(text);
    DetectionJob job{
        .context_text = context_text,
        .last_words_text = last_words_text,
        .segment_text = text,
        .cited_references = references,
        .sequence = window.sequence,
        .quote_generation = quote_generation,
        .semantic_generation = window.semantic_generation->load(),
        .context_segments = context_segments,
        .transcript_timestamp = timestamp,
        .segment_confidence = event.confidence,
        .lead_in = std::any_of(std::begin(QUOTATION_LEAD_INS), std::end(QUOTATION_LEAD_INS),
                               [&](std::string_view lead_in) { return contains_phrase(canonical, lead_in); }),
    };
    // The quotation channel gets a copy first, because the next call moves the job away.
    window.quote_jobs->publish(job);
    window.theme_jobs->publish(std::move(job));
}

}  // namespace

// With a save queue the request is only handed over; without one the save runs on the calling
// thread. A failed save is logged and not reported to the caller.
void SessionKeeping::changed(std::string what) const {
    if (!record) return;
    if (saves) {
        saves->request(std::move(what));
        return;
    }
    if (auto saved = save_ai_scripture_session(*record); !saved)
        append_app_log("[ai-scripture] could not save " + what + ": " + saved.error().message);
}

void handle_transcript(TranscriptContext& context, ProviderTranscript const& event) {
    std::string const text(scripture::trim_white_space(bounded_text(event.text)));
    if (text.empty()) return;
    auto const tokens = detection_tokens(text);
    auto const words = normalize_scripture_tokens(tokens);

    TranscriptSegment segment;
    // A turn number makes the id stable, so interim and final messages of turn 7 share
    // "assemblyai-turn-7"; without one, each message gets a fresh id.
    segment.id = event.turn_order ? "assemblyai-turn-" + std::to_string(*event.turn_order) : new_uuid_v4();
    segment.text = text;
    segment.is_final = event.is_final;
    segment.confidence = event.confidence;
    segment.timestamp = unix_now_millis();

    if (segment.is_final && context.keeping.record) {
        // Carries the outcome out of the lock's scope, because changed() may save the whole
        // session on this thread and the session must not stay locked for that.
        bool stored = false;
        {
            auto session = context.keeping.record->session().lock();
            if (!session.marked()) {
                session->transcript.push_back(segment);
                stored = true;
            }
        }
        if (stored)
            context.keeping.changed("transcript segment");
        else
            append_app_log("[ai-scripture] could not save transcript segment: " +
                           std::string(session_errors::POISONED_LOCK));
    }
    emit_record(events::AI_SCRIPTURE_TRANSCRIPT, segment);

    if (segment.is_final)
        run_final(context, tokens, words, event, text, segment.timestamp);
    else
        run_interim(context, tokens, words, text, segment.timestamp);
}

bool deliver_suggestion(SuggestionCooldown& cooldown, SessionKeeping const& keeping,
                        ScriptureSuggestion suggestion, Clock::time_point now) {
    {
        // The lookup and the time stamp share one lock, so two threads with the same suggestion
        // cannot both send it. Expired entries go first, so a key still present means a refusal.
        // Unlike the interim path, a marked lock holds the suggestion back.
        auto sent = cooldown.lock();
        if (sent.marked()) return false;
        drop_expired(*sent, now);
        auto const key = suggestion_key(suggestion);
        if (sent->contains(key)) return false;
        (*sent)[key] = now;
    }
    emit_scripture_suggestion(std::move(suggestion), keeping);
    return true;
}

void emit_scripture_suggestion(ScriptureSuggestion suggestion, SessionKeeping const& keeping) {
    if (suggestion.detection == "quote" || suggestion.detection == "reference")
        suggestion.evidence_types =
            normalize_evidence_types(std::move(suggestion.evidence_types), suggestion.detection);
    // The record takes a copy and may merge it into an earlier entry, while the event below
    // carries this suggestion's own evidence types and is sent even if storing fails.
    if (keeping.record) {
        if (auto stored = store_suggestion_in_session(*keeping.record, suggestion); !stored)
            append_app_log("[ai-scripture] could not save suggestion: " + stored.error().message);
        else
            keeping.changed("suggestion");
    }
    append_app_log("[ai-scripture] suggestion " + suggestion.detection + " " + suggestion.verse.book + " " +
                   std::to_string(suggestion.verse.chapter) + ":" + std::to_string(suggestion.verse.verse) +
                   " confidence=" + format_confidence(suggestion.confidence));
    emit_record(events::AI_SCRIPTURE_SUGGESTION, suggestion);
}

Result<void> store_suggestion_in_session(AiScriptureSessionRecord& record, ScriptureSuggestion suggestion) {
    bool const citable = suggestion.detection == "quote" || suggestion.detection == "reference";
    if (citable)
        suggestion.evidence_types = normalize_evidence_types(suggestion.evidence_types, suggestion.detection);
    auto session = record.session().lock();
    if (session.marked()) return Error::internal(std::string(session_errors::POISONED_LOCK));
    auto& stored = session->suggestions;
    // Quotes and references share one entry per verse, whatever the translation or passage end;
    // other detections are appended without comparison.
    if (citable) {
        auto same = std::find_if(stored.begin(), stored.end(), [&](ScriptureSuggestion const& earlier) {
            return (earlier.detection == "quote" || earlier.detection == "reference") &&
                   earlier.verse.book == suggestion.verse.book &&
                   earlier.verse.chapter == suggestion.verse.chapter &&
                   earlier.verse.verse == suggestion.verse.verse;
        });
        if (same != stored.end()) {
            auto merged = normalize_evidence_types(same->evidence_types, same->detection);
            for (auto const& type : suggestion.evidence_types)
                if (std::find(merged.begin(), merged.end(), type) == merged.end()) merged.push_back(type);
            std::stable_partition(merged.begin(), merged.end(),
                                  [](auto const& type) { return type == "reference"; });
            // A reference outranks a quote: a new quote leaves a stored reference in place and
            // only adds its evidence type. Otherwise the new suggestion takes the old one's
            // position in the list, with the combined types.
            if (suggestion.detection == "reference" || same->detection != "reference") {
                suggestion.evidence_types = std::move(merged);
                *same = std::move(suggestion);
            } else {
                same->evidence_types = std::move(merged);
            }
            return {};
        }
    }
    stored.push_back(std::move(suggestion));
    return {};
}

std::vector<std::string> normalize_evidence_types(std::vector<std::string> types,
                                                  std::string_view detection) {
    std::erase_if(types, [](auto const& type) { return type != "quote" && type != "reference"; });
    if ((detection == "quote" || detection == "reference") &&
        std::find(types.begin(), types.end(), detection) == types.end())
        types.emplace_back(detection);
    // Only two values can remain, so moving references to the front puts equal ones side by side,
    // as std::unique needs. For detection "quote", the list quote, reference, quote becomes
    // reference, quote.
    std::stable_partition(types.begin(), types.end(), [](auto const& type) { return type == "reference"; });
    types.erase(std::unique(types.begin(), types.end()), types.end());
    return types;
}

std::vector<Verse> fetch_verse_range(BibleStore& store, std::string_view book, std::string_view translation,
                                     std::uint32_t chapter, std::uint32_t first, std::uint32_t last) {
    std::vector<Verse> verses;
    for (std::uint32_t number = first; number <= last; ++number) {
        auto verse = store.fetch_verse(book, static_cast<std::int32_t>(chapter),
                                       static_cast<std::int32_t>(number), translation);
        // A verse that is missing or fails to load is skipped without an error, so the result can
        // have gaps or be empty.
        if (verse && *verse) verses.push_back(std::move(**verse));
    }
    return verses;
}

// Takes verse 1 as not spoken when nothing in the segment points to a verse. A colon or a verse
// word anywhere in the text counts against it, so "John 3:1" is false and keeps the higher
// confidence.
bool is_chapter_only_reference(CitedReference const& reference, std::string_view segment_text) {
    return !reference.end_verse && reference.verse == 1 &&
           !has_verse_word(normalize_scripture_words(segment_text)) &&
           segment_text.find(':') == std::string_view::npos;
}

// Detection and version are part of the key, so a quote and a reference for one verse cool down
// separately, as do two translations. The passage end is not: verse 16 and verses 16 to 18 share a
// key.
std::string suggestion_key(ScriptureSuggestion const& suggestion) {
    return suggestion.detection + ":" + suggestion.verse.book + ":" +
           std::to_string(suggestion.verse.chapter) + ":" + std::to_string(suggestion.verse.verse) + ":" +
           suggestion.verse.version;
}

}  // namespace qv::assistant
