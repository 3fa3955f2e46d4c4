// The detection rules: R0 (nothing after the alias), R1 ("chapter" after it), R2
// (numbers then "verse"), R3 (numbers right after the book) and the keyword rule K.
#include "assistant/detection/spoken_references.hpp"

#include <algorithm>

namespace qv {

namespace {

bool is_number_like(std::string_view token) {
    return parse_number_token(token).has_value() || token == "and" || token == "hundred";
}

std::uint32_t to_u32(std::int64_t value) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(value, 0, SPOKEN_NUMBER_CEILING));
}

// The rules for one alias that ends before position `p`.
class CitationReader {
public:
    CitationReader(TokenSpan tokens, std::string const& book) : m_tokens(tokens), m_book(book) {}

    std::optional<CitedReference> read(std::size_t p) const {
        std::size_t const n = m_tokens.size();
        if (p >= n) return std::nullopt;                             // R0
        if (m_tokens[p] == "chapter") return keyword_rule(p, true);  // R1
        // R2: number-like tokens and then "verse" or "verses".
        std::size_t const look_end = std::min(p + 8, n);
        for (std::size_t at = p; at < look_end; ++at) {
            if (is_number_like(m_tokens[at])) continue;
            if (at > p && is_verse_keyword(m_tokens[at])) return keyword_rule(p, false);
            break;
        }
        return numbers_after_book(p);
    }

private:
    CitedReference reference(std::int64_t chapter, std::int64_t verse,
                             std::optional<std::int64_t> end) const {
        CitedReference cited{m_book, to_u32(chapter), to_u32(verse), std::nullopt, false};
        if (end) cited.end_verse = to_u32(*end);
        return cited;
    }

    CitedReference chapter_only(std::int64_t chapter) const {
        return CitedReference{m_book, to_u32(chapter), 1, std::nullopt, true};
    }

    // R3. A tens word and a unit word ("twenty nine") are one chapter, as a listener
    // hears them: "jeremiah twenty nine eleven" is 29:11 and "psalm thirty four eight"
    // 34:8, never a verse range of chapter 20 or 30 read digit by digit.
    std::optional<CitedReference> numbers_after_book(std::size_t p) const {
        std::size_t const n = m_tokens.size();
        std::int64_t chapter = 0;
        bool tens = false;
        std::string_view first = m_tokens[p];
        if (auto digits = parse_number_token(first); digits && !spoken_number_word(first)) {
            chapter = *digits;
        } else if (auto word = spoken_number_word(first); word && *word >= 1 && *word <= 19) {
            chapter = *word;
        } else if (word && *word >= 20 && *word <= 90) {
            chapter = *word;
            tens = true;
        } else {
            return keyword_rule(p, false);
        }
        if (tens && p + 1 < n && is_unit_word(m_tokens[p + 1])) {
            chapter += *spoken_number_word(m_tokens[p + 1]);
            std::size_t const q = p + 2;
            if (q == n || !parse_number_token(m_tokens[q])) return chapter_only(chapter);
            return verse_after_chapter(chapter, q);
        }
        auto chapter_only_or_keyword = [&] {
            return tens ? std::optional(chapter_only(chapter)) : keyword_rule(p, false);
        };
        if (p + 1 == n) return chapter_only_or_keyword();
        if (!parse_number_token(m_tokens[p + 1])) return chapter_only_or_keyword();
        if (!tens) return verse_after_chapter(chapter, p + 1);
        if (auto range = short_range(chapter, p + 1)) return range;
        auto verse = parse_spoken_number(m_tokens, p + 1);
        if (!verse) return chapter_only_or_keyword();
        if (verse->next > p + 2) return reference(chapter, verse->value, std::nullopt);
        // "psalm twenty three": the tens word and its unit are the chapter.
        if (verse->value >= 1 && verse->value <= 10 && (p + 2 == n || !parse_number_token(m_tokens[p + 2]))) {
            if (auto whole = parse_spoken_number(m_tokens, p)) return chapter_only(whole->value);
        }
        return keyword_rule(p, false);
    }

    // "john three one six" is John 3:1-6, before any digit-by-digit reading.
    std::optional<CitedReference> short_range(std::int64_t chapter, std::size_t q) const {
        auto unit = parse_number_token(m_tokens[q]);
        if (!unit || *unit < 1 || *unit > 19 || q + 1 >= m_tokens.size()) return std::nullopt;
        auto last = parse_number_token(m_tokens[q + 1]);
        if (last && *last >= 1 && *last <= 19 && *last >= *unit) return reference(chapter, *unit, *last);
        return std::nullopt;
    }

    // The verse (or verses) right after a chapter, starting at `q`, which holds a number.
    std::optional<CitedReference> verse_after_chapter(std::int64_t chapter, std::size_t q) const {
        std::size_t const n = m_tokens.size();
        if (auto range = short_range(chapter, q)) return range;
        auto verse = parse_spoken_number(m_tokens, q);
        if (!verse) return std::nullopt;
        // "proverbs three five and six", "romans eight twenty eight to thirty": a later
        // verse after a span word or a dash ends the passage.
        if (std::size_t const joiner = verse->next;
            joiner + 1 < n &&
            (m_tokens[joiner] == "and" || m_tokens[joiner] == "to" || m_tokens[joiner] == "-")) {
            if (auto end = parse_spoken_number(m_tokens, joiner + 1); end && end->value > verse->value)
                return reference(chapter, verse->value, end->value);
        }
        return reference(chapter, verse->value, std::nullopt);
    }

    // K.
    std::optional<CitedReference> keyword_rule(std::size_t p, bool keyword) const {
        std::size_t const n = m_tokens.size();
        std::size_t const w = keyword ? p + 1 : p;
        auto chapter = parse_spoken_number(m_tokens, w);
        if (!chapter) return std::nullopt;
        std::size_t const idx = chapter->next;
        std::size_t v = idx;
        if (idx + 1 < n && is_chapter_verse_joiner(m_tokens[idx]) && is_verse_keyword(m_tokens[idx + 1]))
            v = idx + 1;
        if (v < n && (m_tokens[v] == ":" || is_verse_keyword(m_tokens[v]))) {
            auto span = parse_verse_span(m_tokens, v + 1, m_tokens[v] == "verses");
            if (span && chapter->value > 0 && span->start > 0)
                return reference(chapter->value, span->start, span->end);
            return std::nullopt;
        }
        bool const ends_cleanly =
            v == n || (m_tokens[v] != "of" && !parse_spoken_number(m_tokens, v).has_value());
        if (keyword && chapter->value > 0 && (idx == w + 1 || spoken_compound(w, idx)) && ends_cleanly)
            return chapter_only(chapter->value);
        return std::nullopt;
    }

    // "fifty three", "one hundred and five": number words that a listener hears as one
    // number, unlike a digit-by-digit run or "three sixteen".
    bool spoken_compound(std::size_t from, std::size_t to) const {
        if (to == from + 2 && is_tens_word(m_tokens[from]) && is_unit_word(m_tokens[from + 1])) return true;
        return std::find(m_tokens.begin() + static_cast<std::ptrdiff_t>(from),
                         m_tokens.begin() + static_cast<std::ptrdiff_t>(to),
                         "hundred") != m_tokens.begin() + static_cast<std::ptrdiff_t>(to);
    }

    TokenSpan m_tokens;
    std::string const& m_book;
};

}  // namespace

TokenSpan detection_window(TokenSpan tokens) {
    if (tokens.size() <= MAX_DETECTION_TOKENS) return tokens;
    return tokens.subspan(tokens.size() - MAX_DETECTION_TOKENS);
}

std::vector<std::string> detection_tokens(std::string_view segment) {
    if (segment.size() > MAX_DETECTION_TEXT_BYTES) {
        std::size_t start = segment.size() - MAX_DETECTION_TEXT_BYTES;
        std::size_t const space = segment.find_first_of(" \t\n\r\f\v", start);
        // Without a space in the tail, start at a character boundary at least.
        if (space != std::string_view::npos) {
            start = space + 1;
        } else {
            while (start < segment.size() && (static_cast<unsigned char>(segment[start]) & 0xC0) == 0x80)
                ++start;
        }
        segment.remove_prefix(start);
    }
    auto tokens = tokenize_scripture_text(segment);
    join_number_word_hyphens(tokens);
    if (tokens.size() > MAX_DETECTION_TOKENS)
        tokens.erase(tokens.begin(), tokens.end() - static_cast<std::ptrdiff_t>(MAX_DETECTION_TOKENS));
    return tokens;
}

std::vector<CitedReference> detect_spoken_references(TokenSpan all_tokens, BookCatalog const& catalog) {
    TokenSpan const tokens = detection_window(all_tokens);
    struct Entry {
        CitedReference reference;
        std::size_t alias_length = 0;
    };
    std::vector<std::optional<Entry>> by_end(tokens.size() + 1);
    for_each_alias_match(tokens, catalog, [&](BookAlias const& alias, std::size_t end) {
        auto cited = CitationReader(tokens, alias.title).read(end);
        if (!cited) return;
        auto& slot = by_end[end];
        if (slot && slot->alias_length >= alias.words.size()) return;
        slot = Entry{std::move(*cited), alias.words.size()};
    });
    std::vector<CitedReference> references;
    for (auto& slot : by_end) {
        if (slot) references.push_back(std::move(slot->reference));
    }
    return references;
}

std::optional<std::string> find_trailing_book(TokenSpan all_tokens, BookCatalog const& catalog) {
    TokenSpan const tokens = detection_window(all_tokens);
    std::size_t const n = tokens.size();
    bool const ends_with_chapter = n > 0 && tokens[n - 1] == "chapter";
    BookAlias const* best = nullptr;
    std::size_t best_end = 0;
    auto consider = [&](BookAlias const& alias, std::size_t end) {
        bool better = !best || end > best_end || (end == best_end && alias.words.size() > best->words.size());
        if (better) {
            best = &alias;
            best_end = end;
        }
    };
    // Only an alias that ends the text, or ends just before a final "chapter",
    // can be the trailing book, so only those two end positions are compared.
    for (auto const& alias : catalog) {
        std::size_t const length = alias.words.size();
        if (length == 0) continue;
        for (std::size_t end : {n, ends_with_chapter ? n - 1 : n + 1}) {
            if (end > n || length > end) continue;
            if (std::equal(alias.words.begin(), alias.words.end(),
                           tokens.begin() + static_cast<std::ptrdiff_t>(end - length)))
                consider(alias, end);
        }
    }
    if (!best) return std::nullopt;
    return best->title;
}

}  // namespace qv
