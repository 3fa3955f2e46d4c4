// Greedy packing of the verse's words into parts within the byte limit.
#include "scripture/verse_splitting.hpp"

#include <string>
#include <string_view>

#include "scripture/unicode_text.hpp"

namespace qv {

std::vector<Verse> split_verse_text(Verse const& verse, std::optional<std::uint64_t> threshold) {
    std::uint64_t const limit = threshold.value_or(DEFAULT_SPLIT_THRESHOLD);
    std::string_view const trimmed = scripture::trim_white_space(verse.text);
    if (verse.verse_end.has_value() || trimmed.size() <= limit) return {verse};

    std::vector<std::string> parts;
    std::string current;
    for (std::string_view word : scripture::split_white_space(trimmed)) {
        if (!current.empty()) {
            if (current.size() + 1 + word.size() > limit) {
                parts.push_back(std::move(current));
                current.clear();
            } else {
                current.push_back(' ');
            }
        }
        current.append(word);
    }
    if (!current.empty()) parts.push_back(std::move(current));
    // A trimmed text longer than the limit holds at least one word, so parts is
    // never empty here; the guard keeps the promise even so.
    if (parts.empty()) return {verse};

    std::vector<Verse> result;
    result.reserve(parts.size());
    for (std::size_t index = 0; index < parts.size(); ++index) {
        Verse part;
        part.book = verse.book;
        part.chapter = verse.chapter;
        part.verse = verse.verse;
        part.text = std::move(parts[index]);
        part.version = verse.version;
        part.split_index = index;
        part.total_splits = parts.size();
        part.score = verse.score;
        result.push_back(std::move(part));
    }
    return result;
}

}  // namespace qv
