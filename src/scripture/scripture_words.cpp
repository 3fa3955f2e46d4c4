// The word normaliser's tables and rules. The tables are compared byte for byte
// against lower-case input, so they stay exactly as written here.
#include "scripture/scripture_words.hpp"

#include <algorithm>
#include <array>

#include "scripture/unicode_text.hpp"

namespace qv {

namespace {

struct Contraction {
    std::string_view first;
    std::string_view second;  // empty for the one-word replacement "cannot"
    std::array<std::string_view, 4> forms;
};

// Forms with and without the apostrophe; "im", "id", "ill", "ive", "were", "well",
// "hes", "shes", "its" and "wed" are words of their own and stay out.
constexpr std::array<Contraction, 40> CONTRACTIONS = {{
    {"cannot", "", {"cant", "can't"}},
    {"do", "not", {"dont", "don't"}},
    {"does", "not", {"doesnt", "doesn't"}},
    {"did", "not", {"didnt", "didn't"}},
    {"is", "not", {"isnt", "isn't", "aint", "ain't"}},
    {"are", "not", {"arent", "aren't"}},
    {"was", "not", {"wasnt", "wasn't"}},
    {"were", "not", {"werent", "weren't"}},
    {"has", "not", {"hasnt", "hasn't"}},
    {"have", "not", {"havent", "haven't"}},
    {"had", "not", {"hadnt", "hadn't"}},
    {"will", "not", {"wont", "won't"}},
    {"would", "not", {"wouldnt", "wouldn't"}},
    {"could", "not", {"couldnt", "couldn't"}},
    {"should", "not", {"shouldnt", "shouldn't"}},
    {"must", "not", {"mustnt", "mustn't"}},
    {"shall", "not", {"shant", "shan't"}},
    {"i", "am", {"i'm"}},
    {"i", "would", {"i'd"}},
    {"i", "will", {"i'll"}},
    {"i", "have", {"i've"}},
    {"you", "are", {"youre", "you're"}},
    {"you", "have", {"youve", "you've"}},
    {"you", "will", {"youll", "you'll"}},
    {"we", "are", {"we're"}},
    {"we", "have", {"weve", "we've"}},
    {"we", "will", {"we'll"}},
    {"they", "are", {"theyre", "they're"}},
    {"they", "have", {"theyve", "they've"}},
    {"they", "will", {"theyll", "they'll"}},
    {"he", "is", {"he's"}},
    {"she", "is", {"she's"}},
    {"it", "is", {"it's"}},
    {"that", "is", {"thats", "that's"}},
    {"there", "is", {"theres", "there's"}},
    {"what", "is", {"whats", "what's"}},
    {"who", "is", {"whos", "who's"}},
    {"where", "is", {"wheres", "where's"}},
    {"how", "is", {"hows", "how's"}},
    {"let", "us", {"lets", "let's"}},
}};

struct Archaic {
    std::string_view archaic;
    std::string_view modern;
};

constexpr std::array<Archaic, 20> ARCHAIC_WORDS = {{
    {"art", "are"},
    {"thy", "your"},
    {"thine", "your"},
    {"thee", "you"},
    {"thou", "you"},
    {"hath", "has"},
    {"doth", "does"},
    {"unto", "to"},
    {"shew", "show"},
    {"shewn", "shown"},
    {"shewed", "showed"},
    {"saith", "says"},
    {"shalt", "shall"},
    {"goeth", "goes"},
    {"verily", "truly"},
    {"thyself", "yourself"},
    {"brethren", "brothers"},
    {"whosoever", "whoever"},
    {"whatsoever", "whatever"},
    {"wheresoever", "wherever"},
}};

constexpr std::array<std::string_view, 70> STOP_WORDS = {
    "a",      "i",                                                                                   //
    "an",     "as",    "at",    "be",    "by",    "do",    "he",    "if",   "in",   "is",   "it",    //
    "me",     "my",    "of",    "on",    "or",    "so",    "to",    "us",                            //
    "all",    "and",   "any",   "are",   "but",   "can",   "did",   "for",  "her",  "him",  "his",   //
    "how",    "its",   "may",   "nor",   "not",   "our",   "she",   "the",  "too",  "was",  "who",   //
    "you",                                                                                           //
    "also",   "been",  "does",  "from",  "into",  "like",  "must",  "that", "them", "then", "they",  //
    "this",   "were",  "what",  "when",  "will",  "with",  "your",                                   //
    "could",  "might", "shall", "their", "there", "which", "would",                                  //
    "should",
};

constexpr std::string_view RIGHT_SINGLE_QUOTE = "\u2019";
constexpr std::string_view REPLACEMENT_CHARACTER_S = "\uFFFDs";

bool ends_with_any(std::string_view word, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [&](std::string_view end) { return word.ends_with(end); });
}

Contraction const* find_contraction(std::string_view token) {
    if (token.size() < 3 || token.size() > 9) return nullptr;
    for (auto const& row : CONTRACTIONS) {
        for (std::string_view form : row.forms) {
            if (!form.empty() && form == token) return &row;
        }
    }
    return nullptr;
}

std::string plural_trimmed(std::string word) {
    if (ends_with_any(word, {"ss", "us", "is"}) || word == "verse" || word == "verses" || word == "chapter" ||
        word == "chapters") {
        return word;
    }
    if (word.ends_with("sses")) {
        word.resize(word.size() - 2);
    } else if (word.ends_with("ies")) {
        word.replace(word.size() - 3, 3, "y");
    } else if (ends_with_any(word, {"ches", "shes", "xes"})) {
        word.resize(word.size() - 2);
    } else if (word.ends_with('s')) {
        word.pop_back();
    }
    return word;
}

void append_word(std::vector<std::string>& words, std::string token) {
    std::size_t at = 0;
    while ((at = token.find(RIGHT_SINGLE_QUOTE, at)) != std::string::npos) {
        token.replace(at, RIGHT_SINGLE_QUOTE.size(), "'");
        ++at;
    }
    if (auto const* contraction = find_contraction(token)) {
        words.emplace_back(contraction->first);
        if (!contraction->second.empty()) words.emplace_back(contraction->second);
        return;
    }
    if (token.ends_with("'s")) {
        token.resize(token.size() - 2);
    } else if (token.size() > 3 && token.ends_with(REPLACEMENT_CHARACTER_S)) {
        token.resize(token.size() - REPLACEMENT_CHARACTER_S.size());
    }
    for (auto const& row : ARCHAIC_WORDS) {
        if (row.archaic == token) {
            token = row.modern;
            break;
        }
    }
    if (is_scripture_stop_word(token) || token.size() <= 3) {
        words.push_back(std::move(token));
    } else {
        words.push_back(plural_trimmed(std::move(token)));
    }
}

bool is_ascii_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::vector<std::string> tokenize_scripture_text(std::string_view text) {
    std::string lowered = scripture::to_lower(text);
    std::string spaced;
    spaced.reserve(lowered.size());
    for (char c : lowered) {
        if (c == ':' || c == '-') {
            spaced.push_back(' ');
            spaced.push_back(c);
            spaced.push_back(' ');
        } else {
            spaced.push_back(c);
        }
    }
    std::vector<std::string> tokens;
    for (std::string_view piece : scripture::split_white_space(spaced)) {
        // The first kept character's start and the last kept character's end.
        std::size_t first = std::string_view::npos;
        std::size_t last_end = 0;
        for (std::size_t at = 0; at < piece.size();) {
            auto character = scripture::character_at(piece, at);
            bool kept = character.letter_or_digit || piece[at] == ':' || piece[at] == '-';
            if (kept) {
                if (first == std::string_view::npos) first = at;
                last_end = at + character.length;
            }
            at += character.length;
        }
        if (first != std::string_view::npos) tokens.emplace_back(piece.substr(first, last_end - first));
    }
    return tokens;
}

std::vector<std::string> normalize_scripture_tokens(std::vector<std::string> const& tokens) {
    std::vector<std::string> words;
    words.reserve(tokens.size());
    for (auto const& token : tokens) {
        if (token == ":" || token == "-") continue;
        append_word(words, token);
    }
    return words;
}

std::vector<std::string> normalize_scripture_words(std::string_view text) {
    return normalize_scripture_tokens(tokenize_scripture_text(text));
}

bool is_scripture_stop_word(std::string_view word) {
    return std::find(STOP_WORDS.begin(), STOP_WORDS.end(), word) != STOP_WORDS.end();
}

std::string normalize_phrase_text(std::string_view text) {
    std::string lowered = scripture::to_lower(text);
    std::string canonical;
    canonical.reserve(lowered.size());
    bool pending_space = false;
    for (char c : lowered) {
        if (!is_ascii_letter_or_digit(c)) {
            pending_space = true;
            continue;
        }
        if (pending_space && !canonical.empty()) canonical.push_back(' ');
        pending_space = false;
        canonical.push_back(c);
    }
    return canonical;
}

bool contains_phrase(std::string_view text, std::string_view phrase) {
    std::string padded_text;
    padded_text.reserve(text.size() + 2);
    padded_text.append(" ").append(text).append(" ");
    std::string padded_phrase;
    padded_phrase.reserve(phrase.size() + 2);
    padded_phrase.append(" ").append(phrase).append(" ");
    return padded_text.find(padded_phrase) != std::string::npos;
}

}  // namespace qv
