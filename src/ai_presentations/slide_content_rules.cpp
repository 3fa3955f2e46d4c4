// Content checks, emphasis filter and Scripture verification of AI-written slides.
#include "ai_presentations/slide_content_rules.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "ai_presentations/ai_presentations_errors.hpp"
#include "scripture/scripture_references.hpp"
#include "scripture/scripture_words.hpp"
#include "scripture/unicode_text.hpp"

namespace qv {

namespace errs = ai_presentations_errors;

namespace {

// Kinds are compared exactly, case included, so "Title" is refused. A new kind must be added here
// or validate_slide_content turns down every slide that uses it.
constexpr std::array<std::string_view, 7> SLIDE_KINDS = {"title",       "point", "scripture", "quote",
                                                         "application", "recap", "closing"};
// An emphasis item with a style outside this list is dropped by the filter; it does not fail the
// slide.
constexpr std::array<std::string_view, 3> EMPHASIS_STYLES = {"accent", "bold", "accent-bold"};

template <std::size_t N>
bool one_of(std::array<std::string_view, N> const& names, std::string_view value) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

// The limit itself is allowed: with a maximum of 160, a text of 160 characters passes and one of
// 161 does not. An empty list is never over.
bool any_over(std::vector<std::string> const& texts, std::size_t max_chars) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](auto const& text) { return char_count(text) > max_chars; });
}

// A whole number as the range test reads it: an optional sign and decimal digits that
// fit 32 bits, nothing else.
std::optional<std::int64_t> range_number(std::string_view text) {
    text = scripture::trim_white_space(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Ten digits are enough for 2147483647, and the cap keeps the sum below far inside 64 bits.
    // Zeros in front count as digits, so a longer padded number is refused as well.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    // Ten digits can still reach 9999999999, so the 32-bit range is tested on the wider value
    // after the sign is applied.
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return value;
}

// Whether the entry names a range of more than 10 verses within one chapter.
bool range_over_ten(std::string_view reference) {
    // Splits at the last dash, then takes what follows the last colon before it. "John 3:1-12"
    // gives 12 and 1, a difference of 11, so it is over; "John 3:1-10" gives 9, which is exactly
    // ten verses and passes.
    auto const dash = reference.rfind('-');
    if (dash == std::string_view::npos) return false;
    auto const last = range_number(reference.substr(dash + 1));
    std::string_view const before = reference.substr(0, dash);
    auto const colon = before.rfind(':');
    auto const first = range_number(colon == std::string_view::npos ? before : before.substr(colon + 1));
    // Both ends must be plain numbers. "John 3:16-4:2" leaves "4:2" as its end and "Genesis 1-12"
    // leaves "Genesis 1" as its start, so neither counts as over here; verify_slide_scriptures
    // still cuts what they yield to MAX_VERIFIED_VERSES.
    return last && first && *last - *first > 9;
}

// Must stay equal to the quote limit in validate_slide_content, because a passage put in place of
// a quote is measured against this constant and that check is not run again here.
constexpr std::size_t MAX_QUOTE_CHARS = 500;

// The attribution without the dash a quotation's source is often written with.
std::string_view attribution_text(std::string_view attribution) {
    attribution = scripture::trim_white_space(attribution);
    // Removes one leading mark at most, by its length in bytes since the longer dashes take
    // several, then trims again: "- John 3:16" becomes "John 3:16". The result is a view into the
    // caller's string and lasts only as long as that string.
    for (std::string_view dash : {"\u2014", "\u2013", "-", "~"}) {
        if (attribution.starts_with(dash)) {
            attribution.remove_prefix(dash.size());
            return scripture::trim_white_space(attribution);
        }
    }
    return attribution;
}

// The quoted words, split at any ellipsis, each part found in the passage in order.
bool quote_in_passage(std::string_view quote, std::string_view passage) {
    // Passage and quote parts go through the same normalization, so they are compared in one form
    // rather than as written.
    std::string const canonical_passage = normalize_phrase_text(passage);
    std::string text(quote);
    for (std::string_view ellipsis : {"\u2026", "..."}) {
        // A line break serves as the separator, so line breaks already in the quote split it too.
        for (auto at = text.find(ellipsis); at != std::string::npos; at = text.find(ellipsis, at + 1))
            text.replace(at, ellipsis.size(), "\n");
    }
    std::size_t from = 0;
    bool any = false;
    std::size_t start = 0;
    // The test includes the end position so that the text after the last separator is also read;
    // `start` then moves one past the size and ends the loop.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string const part = normalize_phrase_text(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (part.empty()) continue;
        any = true;
        // The blanks around both sides make only whole words match, so "he" is not found inside
        // "the". The search begins at `from`, the end of the previous part: in "for god so loved
        // the world" the part "god so" is found at 4, so `from` becomes 4 + 6 = 10 and "the world"
        // is sought after "so".
        std::string const haystack =
            " " + canonical_passage.substr(std::min(from, canonical_passage.size())) + " ";
        auto const found = haystack.find(" " + part + " ");
        if (found == std::string::npos) return false;
        from += found + part.size();
    }
    // A quote with no words left, such as a lone ellipsis, counts as not being in the passage.
    return any;
}

}  // namespace

std::size_t char_count(std::string_view text) {
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte "é"
    // counts once. It does not check that the text is valid UTF-8.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool contains_markup(std::string_view text) { return text.find('<') != std::string_view::npos; }

// The order of the checks decides which sentence is shown when several rules are broken: kind,
// misplaced references, markup, counts, then lengths. The slide is not changed.
std::optional<std::string> validate_slide_content(AiPlannedSlide const& slide) {
    if (!one_of(SLIDE_KINDS, slide.kind)) return std::string(errs::UNSUPPORTED_KIND);
    if (!slide.scripture_references.empty() && slide.kind != "scripture")
        return std::string(errs::MISPLACED_SCRIPTURE);
    for (std::string_view text :
         {std::string_view(slide.title), std::string_view(slide.body), std::string_view(slide.quote),
          std::string_view(slide.attribution), std::string_view(slide.speaker_notes)}) {
        if (contains_markup(text)) return std::string(errs::MARKUP);
    }
    auto const markup_in = [](std::vector<std::string> const& texts) {
        return std::any_of(texts.begin(), texts.end(),
                           [](auto const& text) { return contains_markup(text); });
    };
    if (markup_in(slide.bullets) || markup_in(slide.scripture_references)) return std::string(errs::MARKUP);
    if (slide.bullets.size() > 5 || slide.scripture_references.size() > 3 || slide.emphasis.size() > 8)
        return std::string(errs::OVER_COUNT_LIMITS);
    bool const too_long = char_count(slide.title) > 100 || char_count(slide.body) > 700 ||
                          char_count(slide.quote) > 500 || char_count(slide.attribution) > 120 ||
                          char_count(slide.speaker_notes) > 1800 || any_over(slide.bullets, 160) ||
                          any_over(slide.scripture_references, 80) ||
                          std::any_of(slide.emphasis.begin(), slide.emphasis.end(), [](auto const& item) {
                              return char_count(item.text) > 100 || contains_markup(item.text);
                          });
    if (too_long) return std::string(errs::OVER_LENGTH_LIMITS);
    return std::nullopt;
}

std::string slide_visible_text(AiPlannedSlide const& slide) {
    std::string bullets;
    for (auto const& bullet : slide.bullets) {
        if (!bullets.empty()) bullets += ' ';
        bullets += bullet;
    }
    return scripture::to_lower(slide.title + " " + slide.body + " " + bullets + " " + slide.quote);
}

// `visible_lowered` must already be lower-cased by scripture::to_lower, since only the item's side
// is lowered here. The trimmed text stays in the item, so a kept phrase is stored without outer
// blanks.
bool keep_emphasis_item(std::string_view visible_lowered, AiEmphasis& item) {
    item.text = std::string(scripture::trim_white_space(item.text));
    return one_of(EMPHASIS_STYLES, item.style) && !item.text.empty() && char_count(item.text) <= 100 &&
           !contains_markup(item.text) &&
           visible_lowered.find(scripture::to_lower(item.text)) != std::string_view::npos;
}

std::size_t filter_slide_emphasis(AiPlannedSlide& slide) {
    // Built once for the slide, because dropping emphasis does not alter the text the phrases are
    // looked for in.
    std::string const visible = slide_visible_text(slide);
    auto const before = slide.emphasis.size();
    std::erase_if(slide.emphasis, [&](AiEmphasis& item) { return !keep_emphasis_item(visible, item); });
    return before - slide.emphasis.size();
}

void verify_slide_scriptures(AiPlannedSlide& slide, BibleStore& bible, std::string_view version,
                             std::vector<std::string>& warnings) {
    // Clearing first makes a repeated call replace the passages instead of adding them twice.
    slide.scriptures.clear();
    for (auto const& reference : slide.scripture_references) {
        // An overlong range is refused before the store is read. Each refusal skips only its own
        // reference, so the slide may end with fewer passages than references, or none.
        if (range_over_ten(reference)) {
            warnings.push_back(errs::scripture_range_too_long(reference));
            continue;
        }
        auto verses = lookup_reference(bible, reference, version);
        if (verses.empty()) {
            warnings.push_back(errs::scripture_not_found(reference, version));
            continue;
        }
        // A whole chapter gives more than a slide holds; the operator is told of the cut.
        if (verses.size() > MAX_VERIFIED_VERSES) {
            verses.resize(MAX_VERIFIED_VERSES);
            warnings.push_back(errs::scripture_cut(reference, MAX_VERIFIED_VERSES));
        }
        slide.scriptures.push_back(VerifiedScripture{.reference = reference, .verses = std::move(verses)});
    }
}

void verify_slide_quote(AiPlannedSlide& slide, BibleStore& bible, std::string_view version,
                        std::vector<std::string>& warnings) {
    std::string_view const attribution = attribution_text(slide.attribution);
    if (scripture::trim_white_space(slide.quote).empty() || attribution.empty()) return;
    std::string const lowered = scripture::to_lower(attribution);
    // Only an attribution that reads as a verse or a range goes on to the lookup. Anything else,
    // such as a person's name, ends the check without a warning.
    if (!match_reference(lowered, ReferencePattern::Verse) &&
        !match_reference(lowered, ReferencePattern::Range))
        return;
    auto verses = lookup_reference(bible, attribution, version);
    // Too many verses are treated like none at all: a quote is not checked against a cut passage,
    // as the cut could hide the very words it uses.
    if (verses.empty() || verses.size() > MAX_VERIFIED_VERSES) {
        warnings.push_back(errs::quote_not_verified(attribution, version));
        return;
    }
    std::string passage;
    for (auto const& verse : verses) {
        if (!passage.empty()) passage += ' ';
        passage += verse.text;
    }
    if (quote_in_passage(slide.quote, passage)) return;
    // A passage of exactly 500 characters still replaces the quote. A longer one is not shortened;
    // the model's words stay and the operator is warned.
    if (char_count(passage) > MAX_QUOTE_CHARS) {
        warnings.push_back(errs::quote_not_verified(attribution, version));
        return;
    }
    warnings.push_back(errs::quote_replaced(attribution, version));
    // The emphasis was chosen for the model's words: what no longer shows goes too.
    slide.quote = std::move(passage);
    filter_slide_emphasis(slide);
}

}  // namespace qv
