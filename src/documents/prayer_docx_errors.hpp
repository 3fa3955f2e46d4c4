// The sentences of the prayer-guide import. Each ends the import on its own,
// except the warnings, which travel with the answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::prayer_docx_errors {

// Opening the document.
inline constexpr std::string_view PATH_INVALID = "Invalid DOCX path.";
inline constexpr std::string_view PATH_NOT_ABSOLUTE = "Prayer DOCX path must be absolute.";
inline constexpr std::string_view NOT_DOCX = "Choose a .docx prayer document.";
inline constexpr std::string_view CANNOT_RESOLVE = "The selected prayer document could not be opened.";
inline constexpr std::string_view INVALID_OR_TOO_LARGE =
    "The selected prayer document is invalid or too large.";
// "Could not open the prayer document: <system text>"
std::string could_not_open(std::string_view reason);
// "The selected file is not a readable DOCX document: <archive reader text>"
std::string not_readable_docx(std::string_view reason);
inline constexpr std::string_view NO_DOCUMENT_TEXT = "The DOCX document does not contain Word document text.";
inline constexpr std::string_view TEXT_TOO_LARGE = "The prayer document text is too large to import.";
// "Could not read the prayer document text: <archive reader text>"
std::string could_not_read_text(std::string_view reason);

// The document's XML.
// "The DOCX document contains invalid XML: <XML reader text>"
std::string invalid_xml(std::string_view reason);
// A document type may declare entities that expand without bound; none is read.
inline constexpr std::string_view DOCTYPE_REFUSED =
    "The DOCX document contains invalid XML: document type declarations are not accepted.";

// Days and prayers.
inline constexpr std::string_view NO_DAYS = "No daily intercession sections were found in the DOCX document.";

// Warnings. "<day> intercession <n>: could not verify '<reference>'."
std::string could_not_verify(std::string_view day, std::uint32_t number, std::string_view reference);
// "<day> intercession <n>: only the first <kept> verses of '<reference>' were kept."
std::string verses_cut(std::string_view day, std::uint32_t number, std::string_view reference,
                       std::size_t kept);

}  // namespace qv::prayer_docx_errors
