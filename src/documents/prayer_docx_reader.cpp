// Why the pieces are shaped as they are:
// - The archive's declared sizes are outside input. The entry is inflated in
//   chunks and counted, and reading stops one chunk past the bound, so a bomb
//   whose headers declare a few bytes costs at most the bound in memory.
// - The XML reader streams and keeps qualified names ("w:p"), so no namespace
//   table is needed; a document type is refused before anything it declares can
//   be referenced.
// - The patterns are compiled once for the process and then only read; an
//   Oniguruma regex is safe to search from several threads with its own region.
#include "documents/prayer_docx_reader.hpp"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <oniguruma.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "base/ascii_text.hpp"
#include "base/utf8.hpp"
#include "documents/prayer_docx_errors.hpp"
#include "documents/zip_archive.hpp"
#include "scripture/scripture_references.hpp"

namespace qv {
namespace {

namespace errs = prayer_docx_errors;
namespace fs = std::filesystem;

// ---- Regular expressions -------------------------------------------------------

class Pattern {
public:
    // The source is passed as a pointer range, so it needs no terminating zero. No option is set
    // here: a pattern that ignores case says so itself with (?i).
    explicit Pattern(std::string_view source) {
        OnigErrorInfo info{};
        auto const* start = reinterpret_cast<OnigUChar const*>(source.data());
        int const code = onig_new(&m_regex, start, start + source.size(), ONIG_OPTION_NONE,
                                  ONIG_ENCODING_UTF8, ONIG_SYNTAX_PERL, &info);
        // The sources are constants of this file: a failure is a programming fault.
        if (code != ONIG_NORMAL) std::abort();
    }
    ~Pattern() { onig_free(m_regex); }
    Pattern(Pattern const&) = delete;
    Pattern& operator=(Pattern const&) = delete;

    // The groups of the leftmost match from `from` (group 0 the whole match; an
    // absent group is npos), or none.
    std::optional<std::vector<std::pair<std::size_t, std::size_t>>> search(std::string_view text,
                                                                           std::size_t from = 0) const {
        std::unique_ptr<OnigRegion, void (*)(OnigRegion*)> region(
            onig_region_new(), [](OnigRegion* r) { onig_region_free(r, 1); });
        auto const* start = reinterpret_cast<OnigUChar const*>(text.data());
        auto const* end = start + text.size();
        // The search begins at start + from but is still given the true start of the text, so \b
        // at that position sees the character before it. Passing a shortened view instead could
        // turn a resumed position into a false word boundary.
        int const found = onig_search(m_regex, start, end, start + from, end, region.get(), ONIG_OPTION_NONE);
        if (found < 0) return std::nullopt;
        std::vector<std::pair<std::size_t, std::size_t>> groups;
        for (int i = 0; i < region->num_regs; ++i) {
            if (region->beg[i] < 0) {
                groups.emplace_back(std::string_view::npos, 0);
            } else {
                groups.emplace_back(static_cast<std::size_t>(region->beg[i]),
                                    static_cast<std::size_t>(region->end[i] - region->beg[i]));
            }
        }
        return groups;
    }

    bool matches(std::string_view text) const { return search(text).has_value(); }

private:
    OnigRegex m_regex = nullptr;
};

struct Patterns {
    Pattern day{"(?i)^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)\\b"};
    Pattern weekday{"(?i)\\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)\\b"};
    // Group 1 is the number and group 2 the text. The digits are required and the colon is not:
    // "Intercession 3 Pray" gives 3 and "Pray", while "Intercession: Pray" does not match.
    Pattern intercession{"(?i)^Intercession\\s*(\\d+)\\s*:?\\s*(.*)$"};
    // The whole paragraph must be one reference: an optional 1 to 3, one or two words,
    // chapter:verse and an optional end verse. "1 John 4:7-12" matches; "John 3" does not.
    Pattern reference{"(?i)^(?:[1-3]\\s*)?[A-Za-z]+(?:\\s+[A-Za-z]+)?\\s+\\d+:\\d+(?:-\\d+)?$"};
    // The same shape at the end of an intercession's text, after a hyphen. Here dots are allowed
    // in the name and the blank before the chapter may be missing, as in "- Jn.3:16".
    Pattern trailing_reference{
        "(?i)\\s*-\\s*(?:[1-3]\\s*)?[A-Za-z.]+(?:\\s+[A-Za-z.]+)?\\s*\\d+:\\d+(?:-\\d+)?\\s*$"};
    // Headings glued to their dates, repaired in this order.
    std::array<Pattern, 3> spacing{Pattern{"(?i)(\\d+(?:st|nd|rd|th))([A-Z][a-z]+)"},
                                   Pattern{"(?i)([A-Z][a-z]+)(\\d+(?:st|nd|rd|th))"},
                                   Pattern{"([A-Za-z])(\\d{4})"}};
};

Patterns const& patterns() {
    // onig_initialize has to finish before the first onig_new, and the Pattern members compile as
    // Patterns is built, so both happen in this order inside one call. A second thread waits here
    // until the set is ready.
    static std::once_flag once;
    static std::unique_ptr<Patterns> built;
    std::call_once(once, [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
        onig_initialize(encodings, 1);
        built = std::make_unique<Patterns>();
    });
    return *built;
}

std::string_view group(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>> const& groups,
                       std::size_t index) {
    if (index >= groups.size() || groups[index].first == std::string_view::npos) return {};
    return text.substr(groups[index].first, groups[index].second);
}

// Every match replaced by its two groups with one blank between.
std::string space_groups(Pattern const& pattern, std::string_view text) {
    std::string out;
    std::size_t from = 0;
    while (from <= text.size()) {
        auto groups = pattern.search(text, from);
        if (!groups) break;
        // In "Monday5th May" the match is "Monday5th" with groups "Monday" and "5th"; it becomes
        // "Monday 5th" and the search resumes at the blank before "May". Matched text outside the
        // two groups would be lost, so a pattern used here must be covered by them.
        auto const [begin, length] = (*groups)[0];
        out.append(text.substr(from, begin - from));
        out.append(group(text, *groups, 1));
        out.push_back(' ');
        out.append(group(text, *groups, 2));
        from = begin + length;
        if (length == 0) {
            if (from < text.size()) out.push_back(text[from]);
            ++from;
        }
    }
    if (from < text.size()) out.append(text.substr(from));
    return out;
}

// ---- Text ----------------------------------------------------------------------

std::string trimmed(std::string_view text) {
    auto const first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// ---- The archive ---------------------------------------------------------------

Result<std::string> read_document_entry(int fd) {
    int code = 0;
    // On success the archive owns fd and closes it when it is discarded; on failure libzip leaves
    // it open, so the branch below must close it. Either way the caller gives the descriptor away.
    std::unique_ptr<zip_t, ZipArchiveCloser> archive(zip_fdopen(fd, ZIP_RDONLY, &code));
    if (!archive) {
        ::close(fd);
        return Error::invalid(errs::not_readable_docx(zip_error_text(code)));
    }
    auto const index = zip_name_locate(archive.get(), "word/document.xml", ZIP_FL_ENC_RAW);
    if (index < 0) return Error::invalid(std::string(errs::NO_DOCUMENT_TEXT));
    zip_stat_t stat;
    zip_stat_init(&stat);
    // An early refusal when the archive itself declares more than the bound. A missing or
    // understated size passes here and is caught by the count in the loop.
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > MAX_PRAYER_DOCUMENT_TEXT) {
        return Error::invalid(std::string(errs::TEXT_TOO_LARGE));
    }
    // Declared after the archive, so it is closed first: destruction runs in reverse order and an
    // entry must not outlive its archive.
    std::unique_ptr<zip_file_t, ZipEntryCloser> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry) return Error::invalid(std::string(errs::NO_DOCUMENT_TEXT));

    std::string text;
    std::array<char, 64 * 1024> chunk{};
    while (true) {
        // Negative means a failed read or bad compressed data, zero the end of the entry. The test
        // below runs before the append, so text never grows past MAX_PRAYER_DOCUMENT_TEXT; exactly
        // that many bytes are still accepted.
        auto const read = zip_fread(entry.get(), chunk.data(), chunk.size());
        if (read < 0) return Error::io(errs::could_not_read_text(zip_file_strerror(entry.get())));
        if (read == 0) break;
        // Counted as it inflates: the declared size is only the archive's claim.
        if (text.size() + static_cast<std::size_t>(read) > MAX_PRAYER_DOCUMENT_TEXT)
            return Error::invalid(std::string(errs::TEXT_TOO_LARGE));
        text.append(chunk.data(), static_cast<std::size_t>(read));
    }
    return text;
}

// ---- Paragraphs ----------------------------------------------------------------

struct ReaderCloser {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

// libxml2 may report several errors for one fault, and the later ones tend to be consequences, so
// the first is kept. Its messages usually end in a line break, which is cut so the text fits into
// a sentence.
void keep_first_error(void* arg, xmlError* error) {
    auto* message = static_cast<std::string*>(arg);
    if (!message->empty() || error == nullptr || error->message == nullptr) return;
    *message = error->message;
    while (!message->empty() && (message->back() == '\n' || message->back() == ' ')) message->pop_back();
}

std::string_view node_name(xmlTextReader* reader) {
    auto const* name = xmlTextReaderConstName(reader);
    return name ? std::string_view(reinterpret_cast<char const*>(name)) : std::string_view{};
}

void append_paragraph(std::vector<std::string>& paragraphs, std::string const& buffer) {
    auto normalized = normalize_paragraph_text(buffer);
    if (!normalized.empty()) paragraphs.push_back(std::move(normalized));
}

// ---- Days ----------------------------------------------------------------------

// Whether the text begins with a weekday name in any case: only such a paragraph
// can become a heading, so the spacing repairs run on these alone.
bool begins_with_weekday(std::string_view text) {
    static constexpr std::string_view DAYS[] = {"monday", "tuesday",  "wednesday", "thursday",
                                                "friday", "saturday", "sunday"};
    for (auto day : DAYS) {
        if (text.size() < day.size()) continue;
        bool same = true;
        // Setting bit 0x20 lowers an ASCII capital: 'M' 0x4D becomes 'm' 0x6D. "Mondays" passes
        // this test as well; the boundary in the day pattern turns it away later.
        for (std::size_t i = 0; i < day.size() && same; ++i)
            same = (static_cast<unsigned char>(text[i]) | 0x20) == static_cast<unsigned char>(day[i]);
        if (same) return true;
    }
    return false;
}

// A range such as "Monday - Friday" names two different weekdays around a hyphen.
bool names_a_weekday_range(Patterns const& p, std::string_view text) {
    if (text.find('-') == std::string_view::npos) return false;
    std::optional<std::string> first;
    std::size_t from = 0;
    while (from < text.size()) {
        auto groups = p.weekday.search(text, from);
        if (!groups) break;
        auto const name = ascii_lower(group(text, *groups, 1));
        // The first weekday is remembered in lower case and later ones are compared with it:
        // "Monday - Friday" is a range, "Monday 5th May - monday prayers" is not.
        if (!first) {
            first = name;
        } else if (*first != name) {
            return true;
        }
        from = (*groups)[0].first + std::max<std::size_t>((*groups)[0].second, 1);
    }
    return false;
}

// The heading with its date spaced out, when the paragraph is one.
std::optional<std::string> day_heading(Patterns const& p, std::string const& paragraph) {
    if (!begins_with_weekday(paragraph)) return std::nullopt;
    // "Monday5thMay2025" has no word boundary after the weekday until it is spaced.
    std::string repaired = paragraph;
    // Each pass works on the result of the one before: "Monday5thMay2025" becomes "Monday5th
    // May2025", then "Monday 5th May2025", then "Monday 5th May 2025".
    for (auto const& spacing : p.spacing) repaired = space_groups(spacing, repaired);
    if (!p.day.matches(repaired) || names_a_weekday_range(p, repaired)) return std::nullopt;
    return normalize_paragraph_text(repaired);
}

std::optional<std::uint32_t> parse_number(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and cannot overflow 64 bits. "4294967296" gives none, and find_prayer_days then numbers
        // the prayer by its place.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

// A blank is owed, not written, when white space is met, and is written only when another
// character follows. That keeps blanks off both ends and turns a run into one: "  a   b " becomes
// "a b".
std::string normalize_paragraph_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_blank = false;
    for (std::size_t at = 0; at < text.size();) {
        auto const [point, length] = utf8::decode_at(text, at);
        // Dropped without touching pending_blank, so "a", U+FFFD, "b" joins to "ab", while blanks
        // around the mark still leave one between the words.
        if (point == 0xFFFD) {
            at += length;
            continue;
        }
        if (utf8::is_white_space(point)) {
            pending_blank = !out.empty();
        } else {
            if (pending_blank) out.push_back(' ');
            pending_blank = false;
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

Result<PrayerDocument> read_prayer_document(std::string_view path) {
    // C file calls stop at the first zero byte, so such a path would be checked as one name and
    // opened as another.
    if (path.find('\0') != std::string_view::npos) return Error::invalid(std::string(errs::PATH_INVALID));
    fs::path const given{std::string(path)};
    if (path.empty() || !given.is_absolute()) return Error::invalid(std::string(errs::PATH_NOT_ABSOLUTE));
    auto const extension = given.extension().string();
    if (extension.size() != 5 || ascii_lower(extension) != ".docx")
        return Error::invalid(std::string(errs::NOT_DOCX));

    std::error_code ec;
    auto const canonical = fs::canonical(given, ec);
    if (ec) return Error::not_found(std::string(errs::CANNOT_RESOLVE));
    auto const status = fs::status(canonical, ec);
    if (ec) return Error::io(ec.message());
    // A directory, a pipe or a device is refused before its size is asked for, since file_size has
    // a clear meaning for regular files.
    if (!fs::is_regular_file(status)) return Error::invalid(std::string(errs::INVALID_OR_TOO_LARGE));
    auto const size = fs::file_size(canonical, ec);
    if (ec) return Error::io(ec.message());
    if (size > MAX_PRAYER_DOCX_BYTES) return Error::invalid(std::string(errs::INVALID_OR_TOO_LARGE));

    PrayerDocument document;
    auto const stem = canonical.stem().string();
    document.source_name = utf8::is_valid(stem) ? stem : "Prayer Guide";

    int const fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::io(errs::could_not_open(std::strerror(errno)));
    // read_document_entry takes over fd and closes it whether it succeeds or fails, so it must not
    // be closed here.
    document.xml = TRY(read_document_entry(fd));
    return document;
}

Result<std::vector<std::string>> extract_prayer_paragraphs(std::string_view xml) {
    if (xml.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return Error::invalid(std::string(errs::TEXT_TOO_LARGE));
    // No entity substitution, no DTD loading, no network: only the document's own bytes.
    std::unique_ptr<xmlTextReader, ReaderCloser> reader(
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8", XML_PARSE_NONET));
    if (!reader) return Error::internal(errs::invalid_xml("the XML reader could not start"));
    std::string message;
    xmlTextReaderSetStructuredErrorHandler(reader.get(), keep_first_error, &message);

    std::vector<std::string> paragraphs;
    std::string buffer;
    bool inside = false;
    while (true) {
        // 1 is a node, 0 the end, -1 a parse failure. A failure half way discards the paragraphs
        // found so far, so a damaged document gives an error and not a shortened guide.
        int const step = xmlTextReaderRead(reader.get());
        if (step == 0) break;
        if (step < 0) return Error::invalid(errs::invalid_xml(message.empty() ? "unreadable XML" : message));
        int const type = xmlTextReaderNodeType(reader.get());
        switch (type) {
            case XML_READER_TYPE_DOCUMENT_TYPE:
            case XML_READER_TYPE_ENTITY:
            case XML_READER_TYPE_ENTITY_REFERENCE:
                return Error::invalid(std::string(errs::DOCTYPE_REFUSED));
            case XML_READER_TYPE_ELEMENT: {
                auto const name = node_name(reader.get());
                if (name == "w:p") {
                    buffer.clear();
                    inside = true;
                    // An empty paragraph element ends where it starts.
                    if (xmlTextReaderIsEmptyElement(reader.get()) == 1) inside = false;
                } else if (inside && (name == "w:br" || name == "w:tab") &&
                           xmlTextReaderIsEmptyElement(reader.get()) == 1) {
                    // A line break or tab parts two words, so it must leave a blank or they would
                    // be glued. Surplus blanks, such as those from tab stops declared in the
                    // paragraph's properties, go in normalize_paragraph_text.
                    buffer.push_back(' ');
                }
                break;
            }
            case XML_READER_TYPE_END_ELEMENT:
                if (inside && node_name(reader.get()) == "w:p") {
                    append_paragraph(paragraphs, buffer);
                    inside = false;
                }
                break;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                // Word may split one word over several runs, so the pieces are joined with nothing
                // between. Text outside a paragraph, such as the indentation of the XML, is
                // ignored.
                if (inside) {
                    auto const* value = xmlTextReaderConstValue(reader.get());
                    if (value) buffer.append(reinterpret_cast<char const*>(value));
                }
                break;
            default:
                break;
        }
    }
    return paragraphs;
}

Result<std::vector<PrayerGuideDay>> find_prayer_days(std::vector<std::string> const& paragraphs) {
    auto const& p = patterns();
    std::vector<PrayerGuideDay> days;
    // The last intercession, while it has no reference yet. It points into the prayers vector of
    // the last day, so it must be reset or set anew whenever days or prayers grows; each branch
    // below that adds an element does so.
    PrayerGuidePrayer* awaiting = nullptr;
    for (auto const& paragraph : paragraphs) {
        // Headings are tested first. "Monday 5th May", "Intercession 1: Pray for peace", "John
        // 3:16" gives one day with one prayer whose reference is "John 3:16". A paragraph that
        // matches nothing is skipped and leaves awaiting as it is.
        if (auto title = day_heading(p, paragraph)) {
            days.push_back(PrayerGuideDay{.title = std::move(*title), .prayers = {}});
            awaiting = nullptr;
            continue;
        }
        if (auto groups = p.intercession.search(paragraph)) {
            if (days.empty()) continue;
            auto& day = days.back();
            PrayerGuidePrayer prayer;
            // A number too large for 32 bits gives way to the prayer's place in its day, counted
            // from 1. Numbers that can be read are kept as they are, duplicates and gaps included.
            prayer.number = parse_number(group(paragraph, *groups, 1))
                                .value_or(static_cast<std::uint32_t>(day.prayers.size() + 1));
            std::string text = trimmed(group(paragraph, *groups, 2));
            // "Pray for peace - John 3:16" matches from the blank before the hyphen, byte 14, to
            // the end, leaving "Pray for peace". The cut reference is not stored; prayer.reference
            // comes from a later paragraph.
            if (auto tail = p.trailing_reference.search(text))
                text.erase((*tail)[0].first, (*tail)[0].second);
            prayer.text = trimmed(text);
            day.prayers.push_back(std::move(prayer));
            awaiting = &day.prayers.back();
            continue;
        }
        if (awaiting && p.reference.matches(paragraph)) {
            // The first reference after an intercession wins; a second one finds awaiting null and
            // is ignored.
            awaiting->reference = paragraph;
            awaiting = nullptr;
        }
    }
    std::erase_if(days, [](PrayerGuideDay const& day) { return day.prayers.empty(); });
    if (days.empty()) return Error::invalid(std::string(errs::NO_DAYS));
    return days;
}

Result<PrayerGuide> import_prayer_guide(BibleStore* bible, std::string_view path, std::string_view version) {
    auto document = TRY(read_prayer_document(path));
    auto const paragraphs = TRY(extract_prayer_paragraphs(document.xml));
    document.xml = std::string();
    PrayerGuide guide;
    guide.source_name = std::move(document.source_name);
    guide.days = TRY(find_prayer_days(paragraphs));
    for (auto& day : guide.days) {
        for (auto& prayer : day.prayers) {
            if (bible) prayer.verses = lookup_reference(*bible, prayer.reference, version);
            // A cut list still holds ten verses, so it gets this warning and not the one below.
            // Fifteen verses found become the first ten.
            if (prayer.verses.size() > MAX_PRAYER_VERSES) {
                prayer.verses.resize(MAX_PRAYER_VERSES);
                guide.warnings.push_back(
                    errs::verses_cut(day.title, prayer.number, prayer.reference, MAX_PRAYER_VERSES));
            }
            // With a null bible verses is still empty here, so the prayer stays in the guide and
            // only a warning is added.
            if (prayer.verses.empty())
                guide.warnings.push_back(errs::could_not_verify(day.title, prayer.number, prayer.reference));
        }
    }
    return guide;
}

}  // namespace qv
