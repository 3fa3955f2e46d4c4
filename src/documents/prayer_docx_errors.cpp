/*
 * Builds the prayer import's sentences that carry a variable part, by joining fixed wording with
 * the caller's text, which goes in unchanged.
 */
#include "documents/prayer_docx_errors.hpp"

namespace qv::prayer_docx_errors {

// The view is copied into a string first because operator+ does not join a string with a
// string_view.
std::string could_not_open(std::string_view reason) {
    return "Could not open the prayer document: " + std::string(reason);
}

std::string not_readable_docx(std::string_view reason) {
    return "The selected file is not a readable DOCX document: " + std::string(reason);
}

std::string could_not_read_text(std::string_view reason) {
    return "Could not read the prayer document text: " + std::string(reason);
}

std::string invalid_xml(std::string_view reason) {
    return "The DOCX document contains invalid XML: " + std::string(reason);
}

// For "Monday", 2 and "John 3:16" this gives: Monday intercession 2: could not verify 'John 3:16'.
std::string could_not_verify(std::string_view day, std::uint32_t number, std::string_view reference) {
    return std::string(day) + " intercession " + std::to_string(number) + ": could not verify '" +
           std::string(reference) + "'.";
}

std::string verses_cut(std::string_view day, std::uint32_t number, std::string_view reference,
                       std::size_t kept) {
    return std::string(day) + " intercession " + std::to_string(number) + ": only the first " +
           std::to_string(kept) + " verses of '" + std::string(reference) + "' were kept.";
}

}  // namespace qv::prayer_docx_errors
