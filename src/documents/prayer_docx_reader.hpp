// The prayer-guide import: a Word document's text read from its archive as a
// bounded stream, its paragraphs taken with a streaming XML reader, the days and
// intercessions found by the detection patterns, and the verses of each
// intercession's reference taken from the local Bible. Reads the file only; any
// thread, several at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "model/prayer_guide.hpp"
#include "scripture/bible_store.hpp"

namespace qv {

inline constexpr std::size_t MAX_PRAYER_DOCX_BYTES = 20971520;    // the whole file
inline constexpr std::size_t MAX_PRAYER_DOCUMENT_TEXT = 8388608;  // word/document.xml inflated
inline constexpr std::size_t MAX_PRAYER_VERSES = 10;              // per intercession

// The document's checked file and its inflated "word/document.xml".
struct PrayerDocument {
    std::string source_name;
    std::string xml;
};

// Checks the path and the file, then reads the document text from the archive.
// The text is counted as it inflates, so an archive whose headers understate the
// size stops at the bound instead of filling memory.
Result<PrayerDocument> read_prayer_document(std::string_view path);

// The non-empty paragraphs of the document text, normalized. A document type
// (and so any entity declaration) is refused, never expanded.
Result<std::vector<std::string>> extract_prayer_paragraphs(std::string_view xml);

// Removes U+FFFD and joins the pieces between runs of Unicode white space with
// single blanks.
std::string normalize_paragraph_text(std::string_view text);

// The days with at least one intercession, in document order; verses empty.
Result<std::vector<PrayerGuideDay>> find_prayer_days(std::vector<std::string> const& paragraphs);

// The whole import; `bible` may be null (every intercession then warns).
Result<PrayerGuide> import_prayer_guide(BibleStore* bible, std::string_view path, std::string_view version);

}  // namespace qv
