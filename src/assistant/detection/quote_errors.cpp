/*
 * Joins book, chapter and verse into one sentence, taking the book as given and checking no
 * number's range.
 */
#include "assistant/detection/quote_errors.hpp"

namespace qv::quote::errors {

std::string citation_conflict(std::string_view book, std::uint32_t chapter, std::uint32_t verse) {
    return "Spoken citation " + std::string(book) + " " + std::to_string(chapter) + ":" +
           std::to_string(verse) + " differs from the matched verse.";
}

}  // namespace qv::quote::errors
