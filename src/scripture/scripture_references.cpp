// The scripture catalog and the reference lookup.
//
// The reference patterns are matched by hand rather than by a regex engine: each
// is a chain of character classes in which every run is followed by a class it
// cannot share a character with, so backtracking never finds a second way and the
// greedy single pass at each start position gives the same leftmost match as the
// regular expressions they stand for:
//   chapter  ((?:[1-3]?\s*|1st\s+|2nd\s+|3rd\s+|first\s+|second\s+|third\s+)?\p{L}+(?:\s+\p{L}+)*)\s+(\d+)
//   verse    the chapter pattern, then [:\s]+(\d+)
//   range    the verse pattern, then \s*[-–—]\s*(\d+)
// (The ordinal alternatives never change a match: "1st john" is also "1" then the
// words "st john", and "first john" is two words.) A book's letters are any Unicode
// letters, so the Spanish titles ("Génesis", "Éxodo") are read like the English
// ones; a range's dash may be the hyphen, the en dash or the em dash, as typed or
// pasted from a printed order of service.
#include "scripture/scripture_references.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "base/ascii_text.hpp"
#include "scripture/unicode_text.hpp"

namespace qv {

namespace {

// Finds the verses that a typed reference such as "1 john 4:7-9" names. Titles are expanded into
// aliases, each a list of lower-case words, and the catalog maps the joined words to a title; a
// typed book name goes through the same word cutting, so both sides must keep using
// book_name_words and join_words. lookup_reference lowers the text, tries the range, verse and
// chapter patterns in that order, resolves the book through the store's contents and then reads
// the verses. A pattern that matches but yields no verses falls through to the next, wider one.
struct AbbreviationRow {
    std::string_view full_name;
    // Slots that a row leaves out are empty views, which collect_book_aliases skips.
    std::string_view abbreviations[3];
};

// Abbreviations are lower case because they are compared with lowered input. Books with a number
// list only the joined form, such as "1sam"; the spaced form "1 sam" is derived from its leading
// digit.
constexpr AbbreviationRow ABBREVIATIONS[] = {
    {"Genesis", {"gen", "gn"}},
    {"Exodus", {"exod", "ex"}},
    {"Leviticus", {"lev", "lv"}},
    {"Numbers", {"num", "nm"}},
    {"Deuteronomy", {"deut", "dt"}},
    {"Joshua", {"josh", "jos"}},
    {"Judges", {"judg", "jdg"}},
    {"Ruth", {"rth"}},
    {"1 Samuel", {"1samuel", "1sam", "1sm"}},
    {"2 Samuel", {"2samuel", "2sam", "2sm"}},
    {"1 Kings", {"1kings", "1kgs", "1kg"}},
    {"2 Kings", {"2kings", "2kgs", "2kg"}},
    {"1 Chronicles", {"1chronicles", "1chr"}},
    {"2 Chronicles", {"2chronicles", "2chr"}},
    {"Ezra", {"ezr"}},
    {"Nehemiah", {"neh"}},
    {"Esther", {"esth", "est"}},
    {"Job", {"jb"}},
    {"Psalms", {"ps", "psa"}},
    {"Proverbs", {"prov", "prv"}},
    {"Ecclesiastes", {"eccl", "ecc"}},
    {"Song of Solomon", {"sos"}},
    {"Isaiah", {"isa"}},
    {"Jeremiah", {"jer"}},
    {"Lamentations", {"lam"}},
    {"Ezekiel", {"ezek", "ezk"}},
    {"Daniel", {"dan", "dn"}},
    {"Hosea", {"hos"}},
    {"Joel", {"jl"}},
    {"Obadiah", {"obad", "ob"}},
    {"Jonah", {"jon"}},
    {"Micah", {"mic"}},
    {"Nahum", {"nah", "na"}},
    {"Habakkuk", {"hab"}},
    {"Zephaniah", {"zeph", "zep"}},
    {"Haggai", {"hag"}},
    {"Zechariah", {"zech", "zec"}},
    {"Malachi", {"mal"}},
    {"Matthew", {"matt", "mt"}},
    {"Mark", {"mrk", "mk"}},
    {"Luke", {"lk"}},
    {"John", {"jn"}},
    {"Romans", {"rom", "rm"}},
    {"1 Corinthians", {"1corinthians", "1cor"}},
    {"2 Corinthians", {"2corinthians", "2cor"}},
    {"Galatians", {"gal"}},
    {"Ephesians", {"eph"}},
    {"Philippians", {"phil", "php"}},
    {"Colossians", {"col"}},
    {"1 Thessalonians", {"1thessalonians", "1thess"}},
    {"2 Thessalonians", {"2thessalonians", "2thess"}},
    {"1 Timothy", {"1timothy", "1tim"}},
    {"2 Timothy", {"2timothy", "2tim"}},
    {"Titus", {"tit"}},
    {"Philemon", {"philem", "phm"}},
    {"Hebrews", {"heb"}},
    {"James", {"jas", "jm"}},
    {"1 Peter", {"1peter", "1pet"}},
    {"2 Peter", {"2peter", "2pet"}},
    {"1 John", {"1john", "1jn"}},
    {"2 John", {"2john", "2jn"}},
    {"3 John", {"3john", "3jn"}},
    {"Jude", {"jud"}},
    {"Revelation", {"rev", "rv"}},
    // Misspellings, read after the abbreviations and treated alike.
    {"Esther", {"ester"}},
    {"Revelation", {"revelations"}},
    {"Philemon", {"filemon"}},
    {"Zechariah", {"zachariah"}},
    {"Zephaniah", {"zephania"}},
    {"Habakkuk", {"habakuk"}},
};

// Both fields are lower case, since the plural is compared with a title that has already been
// lowered.
struct SingularRow {
    std::string_view plural;
    std::string_view singular;
};

constexpr SingularRow SINGULARS[] = {
    {"psalms", "psalm"}, {"numbers", "number"}, {"judges", "judge"},
    {"acts", "act"},     {"romans", "roman"},   {"hebrews", "hebrew"},
};

// The outer index is the book's number less one, so the "2" of "2 Kings" picks "second" and "two".
constexpr std::array<std::array<std::string_view, 2>, 3> ORDINAL_WORDS = {{
    {"first", "one"},
    {"second", "two"},
    {"third", "three"},
}};

// Caps a whole-chapter answer only; a range is bounded by the chapter's highest verse instead.
constexpr std::size_t CHAPTER_VERSE_LIMIT = 20;

// Words from book_name_words hold no blanks, so different word lists cannot give the same key.
std::string join_words(std::vector<std::string> const& words) {
    std::string key;
    for (auto const& word : words) {
        if (!key.empty()) key.push_back(' ');
        key.append(word);
    }
    return key;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length in bytes of the letter at `at` (an ASCII lower-case letter, or a Unicode
// letter written in several bytes), or 0. A continuation byte is never a letter.
std::size_t letter_length(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return lead >= 'a' && lead <= 'z' ? 1 : 0;
    // The lead byte tells the length of a UTF-8 character: 0xC3, which starts "é", gives 2. A
    // continuation byte, 0x80 to 0xBF, gives 0 and is turned away below.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // A character cut off by the end of the text counts as no letter, so substr is never asked for
    // a partial one.
    if (length == 0 || at + length > text.size()) return 0;
    std::string_view character = text.substr(at, length);
    std::string kept = scripture::keep_letters_and_digits(character);
    return !kept.empty() && !is_digit(kept[0]) ? length : 0;
}

// Length in bytes of the range dash at `at`: "-", "–" (en dash) or "—" (em dash); or 0.
std::size_t dash_length(std::string_view text, std::size_t at) {
    if (at < text.size() && text[at] == '-') return 1;
    // substr throws when its start lies past the end, so the position is clamped; at the end the
    // rest is empty and the result is 0.
    std::string_view rest = text.substr(std::min(at, text.size()));
    // Both of these dashes take three bytes in UTF-8, and the caller steps over that many.
    return rest.starts_with("\u2013") || rest.starts_with("\u2014") ? 3 : 0;
}

// Returns the position unchanged when there is nothing to skip. Callers compare the two positions
// to learn whether a required run was there; the two helpers below work alike.
std::size_t skip_space(std::string_view text, std::size_t at) {
    while (std::size_t length = scripture::white_space_length(text, at)) at += length;
    return at;
}

std::size_t skip_letters(std::string_view text, std::size_t at) {
    while (std::size_t length = letter_length(text, at)) at += length;
    return at;
}

std::size_t skip_digits(std::string_view text, std::size_t at) {
    while (at < text.size() && is_digit(text[at])) ++at;
    return at;
}

// Reads one pattern from exactly this start and never steps back. In "1 john 4:7-9" it takes "1
// john", "4", "7" and "9" in turn; a missing required part gives none, even if a shorter pattern
// would have matched.
std::optional<ReferenceMatch> match_at(std::string_view text, std::size_t start, ReferencePattern pattern) {
    std::size_t at = start;
    if (at < text.size() && text[at] >= '1' && text[at] <= '3') ++at;
    at = skip_space(text, at);
    if (letter_length(text, at) == 0) return std::nullopt;
    std::size_t book_end = skip_letters(text, at);
    // Adds a further word only when white space and then a letter follow. book_end stays behind
    // the last letter, so in "song of solomon 2" the blank before the 2 is left for the check
    // below.
    while (true) {
        std::size_t next = skip_space(text, book_end);
        if (next == book_end || letter_length(text, next) == 0) break;
        book_end = skip_letters(text, next);
    }
    ReferenceMatch match;
    match.book = text.substr(start, book_end - start);

    std::size_t chapter_start = skip_space(text, book_end);
    // White space must part the book from the chapter, so "john3" is no match.
    if (chapter_start == book_end) return std::nullopt;
    std::size_t chapter_end = skip_digits(text, chapter_start);
    if (chapter_end == chapter_start) return std::nullopt;
    match.chapter = text.substr(chapter_start, chapter_end - chapter_start);
    // Whatever follows the chapter is ignored, which lets "john 3:16" match as chapter 3 too.
    if (pattern == ReferencePattern::Chapter) return match;

    // Colons and white space may mix in any order, but at least one is needed: "3:16", "3 16" and
    // "3 : 16" all read alike.
    std::size_t separator_end = chapter_end;
    while (true) {
        if (separator_end < text.size() && text[separator_end] == ':') {
            ++separator_end;
            continue;
        }
        std::size_t space = scripture::white_space_length(text, separator_end);
        if (space == 0) break;
        separator_end += space;
    }
    if (separator_end == chapter_end) return std::nullopt;
    std::size_t verse_end = skip_digits(text, separator_end);
    if (verse_end == separator_end) return std::nullopt;
    match.first_verse = text.substr(separator_end, verse_end - separator_end);
    if (pattern == ReferencePattern::Verse) return match;

    std::size_t dash = skip_space(text, verse_end);
    std::size_t dash_bytes = dash_length(text, dash);
    if (dash_bytes == 0) return std::nullopt;
    std::size_t last_start = skip_space(text, dash + dash_bytes);
    std::size_t last_end = skip_digits(text, last_start);
    if (last_end == last_start) return std::nullopt;
    match.last_verse = text.substr(last_start, last_end - last_start);
    return match;
}

// The stored title that a pattern's book group stands for, or none.
std::optional<std::string> known_book(BibleContents const& contents, std::string_view group) {
    // The group may start with white space or have uneven blanks inside; cutting it into words and
    // joining them again removes both before the lookup.
    std::string key = join_words(book_name_words(group));
    auto found = contents.catalog.find(key);
    std::string name =
        found != contents.catalog.end() ? found->second : std::string(scripture::trim_white_space(group));
    // binary_search needs the titles in ascending order. The check also covers names from the
    // catalog, so a result is always a title that the contents list.
    if (!std::binary_search(contents.titles.begin(), contents.titles.end(), name)) return std::nullopt;
    return name;
}

}  // namespace

std::vector<std::string> book_name_words(std::string_view name) {
    std::string lowered = scripture::to_lower(name);
    std::vector<std::string> words;
    std::string current;
    // Cut at every character that is neither a letter nor a digit.
    std::size_t at = 0;
    while (at < lowered.size()) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are gathered with their
        // lead byte and the character is tested whole.
        std::size_t length = 1;
        while (at + length < lowered.size() &&
               (static_cast<unsigned char>(lowered[at + length]) & 0xC0) == 0x80) {
            ++length;
        }
        std::string_view character(lowered.data() + at, length);
        if (scripture::keep_letters_and_digits(character).empty()) {
            // The word has been moved out, and clear then puts the string into a known empty state
            // for the next one. Skipping empty words makes a run of separators count as one cut.
            if (!current.empty()) words.push_back(std::move(current));
            current.clear();
        } else {
            // Letters and digits stay together, so "1john" is one word while "1 john" is two; that
            // is why the aliases need both forms.
            current.append(character);
        }
        at += length;
    }
    // The last word has no separator after it and would be lost without this.
    if (!current.empty()) words.push_back(std::move(current));
    return words;
}

std::vector<BookAlias> collect_book_aliases(std::vector<std::string> const& titles) {
    std::vector<BookAlias> aliases;
    for (auto const& title : titles) {
        std::string lower = scripture::to_lower(title);
        aliases.push_back({book_name_words(lower), title});
        if (lower.size() > 1 &&
            (lower.starts_with("1 ") || lower.starts_with("2 ") || lower.starts_with("3 "))) {
            std::string rest = lower.substr(2);
            // "2 Kings" gives "second kings" and "two kings", and the next test adds "second king"
            // and "two king".
            for (std::string_view word : ORDINAL_WORDS[static_cast<std::size_t>(lower[0] - '1')]) {
                aliases.push_back({book_name_words(std::string(word) + " " + rest), title});
                if (rest == "kings") aliases.push_back({book_name_words(std::string(word) + " king"), title});
            }
        }
        for (auto const& row : SINGULARS) {
            if (lower == row.plural) aliases.push_back({{std::string(row.singular)}, title});
        }
        if (lower == "song of solomon") aliases.push_back({book_name_words("song of songs"), title});
    }
    for (auto const& row : ABBREVIATIONS) {
        // A row is used only if its book is among the titles, so an abbreviation never leads to a
        // book the list does not hold.
        bool held = std::any_of(titles.begin(), titles.end(),
                                [&](std::string const& title) { return ascii_iequal(title, row.full_name); });
        if (!held) continue;
        for (std::string_view abbreviation : row.abbreviations) {
            if (abbreviation.empty()) continue;
            aliases.push_back({book_name_words(abbreviation), std::string(row.full_name)});
            // "1sam" is one word as it stands; putting a blank after the digit also gives the two
            // words "1" and "sam".
            if (is_digit(abbreviation[0])) {
                std::string spaced =
                    std::string(1, abbreviation[0]) + " " + std::string(abbreviation.substr(1));
                aliases.push_back({book_name_words(spaced), std::string(row.full_name)});
            }
        }
    }
    // Longer aliases come first, then word order, which brings equal aliases together as unique
    // needs. The title "1 Samuel" and the spaced "1samuel" both give "1", "samuel", and one is
    // dropped. The stable sort keeps aliases with the same words in the order they were added.
    std::stable_sort(aliases.begin(), aliases.end(), [](BookAlias const& a, BookAlias const& b) {
        if (a.words.size() != b.words.size()) return a.words.size() > b.words.size();
        return a.words < b.words;
    });
    aliases.erase(std::unique(aliases.begin(), aliases.end()), aliases.end());
    return aliases;
}

ScriptureCatalog build_scripture_catalog(std::vector<std::string> const& titles) {
    ScriptureCatalog catalog;
    // Assignment overwrites, so when two aliases share their words but not their title, the later
    // one decides.
    for (auto& alias : collect_book_aliases(titles))
        catalog[join_words(alias.words)] = std::move(alias.title);
    return catalog;
}

// Builds the whole catalog on each call. An unknown name comes back trimmed but otherwise as
// typed, so the result need not be one of the titles.
std::string normalize_book_name(std::vector<std::string> const& titles, std::string_view name) {
    auto catalog = build_scripture_catalog(titles);
    auto found = catalog.find(join_words(book_name_words(name)));
    if (found != catalog.end()) return found->second;
    return std::string(scripture::trim_white_space(name));
}

// The text must already be lowered, as an ASCII capital does not count as a letter. Starts are
// tried from left to right and the first that completes the pattern wins: in "(luke 2)" the
// bracket is skipped and "luke 2" matches.
std::optional<ReferenceMatch> match_reference(std::string_view lowered, ReferencePattern pattern) {
    for (std::size_t start = 0; start < lowered.size(); ++start) {
        char c = lowered[start];
        // A match starts at a letter, a digit 1-3 or white space; skipping other
        // starts changes nothing but the time taken.
        if (letter_length(lowered, start) == 0 && !(c >= '1' && c <= '3') &&
            scripture::white_space_length(lowered, start) == 0)
            continue;
        if (auto match = match_at(lowered, start, pattern)) return match;
    }
    return std::nullopt;
}

std::optional<std::int32_t> parse_reference_number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        // The limit is tested after each digit, so the 64-bit value never grows past about ten
        // times the 32-bit maximum, however long the input. "2147483648" gives none, and "007"
        // gives 7.
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::vector<Verse> lookup_reference(BibleStore& store, std::string_view text, std::string_view version) {
    std::string lowered = scripture::to_lower(text);
    auto contents = store.contents();

    if (auto match = match_reference(lowered, ReferencePattern::Range)) {
        auto book = known_book(*contents, match->book);
        auto chapter = parse_reference_number(match->chapter);
        auto first = parse_reference_number(match->first_verse);
        auto last = parse_reference_number(match->last_verse);
        // A backward range such as "john 3:16-14" is refused here and then read by the verse
        // pattern, which gives verse 16 alone.
        if (book && chapter && first && last && *last >= *first) {
            // Bounded by the chapter's last verse: a range written to verse two
            // billion costs no more than one written to the chapter's end.
            std::vector<Verse> verses;
            if (auto highest = store.highest_verse(*book, *chapter, version)) {
                std::int64_t end = std::min<std::int64_t>(*last, *highest);
                // The counter is 64 bits wide because the end may be the largest 32-bit number,
                // and stepping past that would overflow a 32-bit counter.
                for (std::int64_t number = *first; number <= end; ++number) {
                    auto verse =
                        store.fetch_verse(*book, *chapter, static_cast<std::int32_t>(number), version);
                    // The outer test asks whether the read succeeded, the inner one whether the
                    // verse exists. A number that fails either is left out and the range goes on.
                    if (verse && *verse) verses.push_back(std::move(**verse));
                }
            }
            // With no verse found, the lookup goes on to the first verse alone and then to the
            // chapter.
            if (!verses.empty()) return verses;
        }
    }
    if (auto match = match_reference(lowered, ReferencePattern::Verse)) {
        auto book = known_book(*contents, match->book);
        auto chapter = parse_reference_number(match->chapter);
        auto verse_number = parse_reference_number(match->first_verse);
        if (book && chapter && verse_number) {
            auto verse = store.fetch_verse(*book, *chapter, *verse_number, version);
            if (verse && *verse) return {std::move(**verse)};
        }
    }
    // Also reached when the verse is absent: "john 3:99" with no such verse gives the opening
    // verses of chapter 3.
    if (auto match = match_reference(lowered, ReferencePattern::Chapter)) {
        auto book = known_book(*contents, match->book);
        auto chapter = parse_reference_number(match->chapter);
        if (book && chapter) {
            auto verses = store.load_chapter(*book, *chapter, version);
            if (verses) {
                // The size test matters, as resize on a shorter chapter would add blank verses up
                // to the limit.
                if (verses->size() > CHAPTER_VERSE_LIMIT) verses->resize(CHAPTER_VERSE_LIMIT);
                return std::move(*verses);
            }
        }
    }
    // Reached when no pattern led to a result; a failed chapter read also ends here, so the caller
    // sees an empty list and not the error.
    return {};
}

}  // namespace qv
