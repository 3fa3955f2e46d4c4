// libFuzzer target: any bytes as transcript text through the tokenizer, the word
// normaliser, the phrase form and the reference readers over the KJV book titles.
// Besides the sanitizers' findings it checks what callers rely on: every range
// ends at or after its start, and a contextual verse lies between 1 and 176.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/detection/contextual_reference.hpp"
#include "assistant/detection/spoken_references.hpp"
#include "scripture/scripture_words.hpp"

namespace {

// The stored titles of the KJV, so that the catalog is the real one without a database.
std::vector<std::string> const TITLES = {"Genesis",
                                         "Exodus",
                                         "Leviticus",
                                         "Numbers",
                                         "Deuteronomy",
                                         "Joshua",
                                         "Judges",
                                         "Ruth",
                                         "1 Samuel",
                                         "2 Samuel",
                                         "1 Kings",
                                         "2 Kings",
                                         "1 Chronicles",
                                         "2 Chronicles",
                                         "Ezra",
                                         "Nehemiah",
                                         "Esther",
                                         "Job",
                                         "Psalms",
                                         "Proverbs",
                                         "Ecclesiastes",
                                         "Song of Solomon",
                                         "Isaiah",
                                         "Jeremiah",
                                         "Lamentations",
                                         "Ezekiel",
                                         "Daniel",
                                         "Hosea",
                                         "Joel",
                                         "Amos",
                                         "Obadiah",
                                         "Jonah",
                                         "Micah",
                                         "Nahum",
                                         "Habakkuk",
                                         "Zephaniah",
                                         "Haggai",
                                         "Zechariah",
                                         "Malachi",
                                         "Matthew",
                                         "Mark",
                                         "Luke",
                                         "John",
                                         "Acts",
                                         "Romans",
                                         "1 Corinthians",
                                         "2 Corinthians",
                                         "Galatians",
                                         "Ephesians",
                                         "Philippians",
                                         "Colossians",
                                         "1 Thessalonians",
                                         "2 Thessalonians",
                                         "1 Timothy",
                                         "2 Timothy",
                                         "Titus",
                                         "Philemon",
                                         "Hebrews",
                                         "James",
                                         "1 Peter",
                                         "2 Peter",
                                         "1 John",
                                         "2 John",
                                         "3 John",
                                         "Jude",
                                         "Revelation"};

// Built on the first input and then reused, since the fuzzer calls the target a great many times
// in one process and the titles do not change.
qv::BookCatalog const& catalog() {
    static qv::BookCatalog const aliases = qv::collect_book_aliases(TITLES);
    return aliases;
}

}  // namespace

// The input is cut into tokens once, and those tokens go to the normaliser and to the three
// reference readers, while the phrase form is made from the raw text. A broken rule calls
// std::abort, which libFuzzer reports as a crash together with the input that caused it.
extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
    // The bytes need not end in a zero and may contain some, or be invalid UTF-8, so the length
    // has to travel with the pointer.
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    auto const tokens = qv::detection_tokens(text);
    for (auto const& token : tokens) {
        // The tokenizer must not hand out empty tokens, whatever marks or spaces the text consists
        // of.
        if (token.empty()) std::abort();
    }
    auto const words = qv::normalize_scripture_tokens(tokens);
    auto const phrase = qv::normalize_phrase_text(text);
    // A phrase must be found within itself. An empty phrase is left out, because the rule is only
    // claimed for text that still has words after normalising.
    if (!phrase.empty() && !qv::contains_phrase(phrase, phrase)) std::abort();

    for (auto const& reference : qv::detect_spoken_references(tokens, catalog())) {
        // A range may end on the verse it starts with, but not before it: 16 to 16 passes and 16
        // to 15 aborts.
        if (reference.end_verse && *reference.end_verse < reference.verse) std::abort();
        // A reference to a whole chapter has a fixed form, verse 1 and no end verse, so that
        // callers can treat it as the start of the chapter.
        if (reference.chapter_only && (reference.verse != 1 || reference.end_verse)) std::abort();
    }
    auto const trailing = qv::find_trailing_book(tokens, catalog());
    // A missing book is shown by an empty optional, so a value that is present must hold a title.
    if (trailing && trailing->empty()) std::abort();

    // The contextual reader completes short phrases from what was said before. It gets John 3:16
    // as the current reference and Romans as a separately named book, so that both sources are
    // there for the input to use.
    qv::ScriptureReference const base{"John", {}, 3, 16};
    // The same tokens are read with the flag off and on, because it can change which phrases count
    // as a reference.
    for (bool pending : {false, true}) {
        auto const found = qv::match_contextual_reference(tokens, std::string("Romans"), base, pending);
        if (!found) continue;
        if (found->verse < 1 || found->verse > qv::MAX_SPOKEN_VERSE) std::abort();
        // The end verse has the same upper limit as the start and may equal it. Since the start
        // was checked to be at least 1, the end needs no lower limit of its own.
        if (found->end_verse &&
            (*found->end_verse > qv::MAX_SPOKEN_VERSE || *found->end_verse < found->verse))
            std::abort();
    }
    // The return value carries no finding; 0 tells libFuzzer that the input was handled normally.
    return 0;
}
