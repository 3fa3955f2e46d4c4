// The contextual reading of a follow-up.
#include "assistant/detection/contextual_reference.hpp"

#include <algorithm>

namespace qv {

namespace {

bool is_spoken_verse(std::int64_t verse) { return verse >= 1 && verse <= MAX_SPOKEN_VERSE; }

CitedReference contextual_reference(std::string const& book, std::int64_t chapter, VerseSpan const& span) {
    CitedReference reference;
    reference.book = book;
    reference.chapter =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(chapter, 0, SPOKEN_NUMBER_CEILING));
    reference.verse = static_cast<std::uint32_t>(span.start);
    if (span.end && is_spoken_verse(*span.end)) reference.end_verse = static_cast<std::uint32_t>(*span.end);
    return reference;
}

// After a "from verse 5 to verse 3" (or "verse 5 down to ...") that cannot be
// read: the position past its "to verse 3", so that the end is not taken for a
// citation of its own.
std::size_t past_unreadable_range(TokenSpan words, std::size_t keyword) {
    auto span = parse_verse_span(words, keyword + 1, words[keyword] == "verses");
    if (!span) return keyword + 1;
    std::size_t to = span->next;
    if (to < words.size() && words[to] == "down") ++to;
    std::size_t const after_to = to + 1;
    if (after_to < words.size() && is_verse_keyword(words[after_to])) {
        if (auto end = parse_spoken_number(words, after_to + 1)) return end->next;
        return after_to + 1;
    }
    return std::max(after_to, keyword + 1);
}

}  // namespace

std::optional<CitedReference> match_contextual_reference(TokenSpan words,
                                                         std::optional<std::string> const& hint,
                                                         std::optional<ScriptureReference> const& base,
                                                         bool chapter_pending) {
    std::string book;
    if (hint) {
        book = *hint;
    } else if (base) {
        book = base->book;
    } else {
        return std::nullopt;
    }
    std::size_t const n = words.size();

    // "Romans chapter" ended the last segment: this one may start "eight verse twenty eight".
    if (chapter_pending) {
        if (auto chapter = parse_spoken_number(words, 0)) {
            std::size_t v = chapter->next;
            if (v + 1 < n && is_chapter_verse_joiner(words[v]) && is_verse_keyword(words[v + 1])) ++v;
            if (v < n && is_verse_keyword(words[v])) {
                auto span = parse_verse_span(words, v + 1, words[v] == "verses");
                if (span && chapter->value > 0 && is_spoken_verse(span->start))
                    return contextual_reference(book, chapter->value, *span);
            }
        }
    }

    std::optional<CitedReference> result;
    std::size_t at = 0;
    while (at < n) {
        if (words[at] == "chapter") {
            if (auto chapter = parse_spoken_number(words, at + 1)) {
                std::size_t keyword = chapter->next;
                if (keyword < n && is_chapter_verse_joiner(words[keyword])) ++keyword;
                if (keyword < n && is_verse_keyword(words[keyword])) {
                    auto span = parse_verse_span_with_to(words, keyword, words[keyword] == "verses");
                    if (span && chapter->value > 0 && is_spoken_verse(span->start)) {
                        result = contextual_reference(book, chapter->value, *span);
                        // Past the span: its "verse" must not be read again against the
                        // base chapter, which would undo the chapter just named.
                        at = span->next;
                        continue;
                    }
                }
            }
            ++at;
            continue;
        }
        if (base && is_verse_keyword(words[at])) {
            auto span = parse_verse_span_with_to(words, at, words[at] == "verses");
            if (span && is_spoken_verse(span->start)) {
                result = contextual_reference(book, base->chapter, *span);
                at = span->next;
                continue;
            }
            if (!span) {
                at = past_unreadable_range(words, at);
                continue;
            }
        }
        ++at;
    }
    return result;
}

}  // namespace qv
