// qv-bible-convert: turns OSIS XML exports of SWORD modules (mod2osis) into
// quorvane_bible.db, the supplied Bible database the scripture store reads, with
// its full-text index built, in the schema the store shares (scripture/bible_schema.hpp).
// Links only libxml2 and SQLite; the set-up runs the one CMake built.
//
//   qv-bible-convert OUTPUT.db VERSION:LANGUAGE:FILE.xml [VERSION:LANGUAGE:FILE.xml ...]
//
// The output is written beside OUTPUT.db under a temporary name and renamed into
// place only when complete, so a failed run never leaves a half-built database.
#include <libxml/xmlreader.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "scripture/bible_schema.hpp"

namespace {

// Converts each OSIS file to verse rows and writes them to one SQLite database. main parses the
// arguments, then for each source calls read_osis, which mends the text, streams it through
// libxml2 and feeds a VerseCollector, and passes the finished rows to write_rows. The collector
// holds the one verse that is open at a time, numbers the books and skips repeated verses. Errors
// go through fail, which ends the process, so most helpers return no status. Indexes, full-text
// data and statistics are made after the rows are in, and the rename comes last.
struct BookName {
    char const* osis;
    char const* english;
    char const* spanish;
};

// OSIS book identifiers and the titles shown to users. The Spanish names are the
// traditional ones of the Reina-Valera.
constexpr BookName BOOK_NAMES[] = {
    {"Gen", "Genesis", "Génesis"},
    {"Exod", "Exodus", "Éxodo"},
    {"Lev", "Leviticus", "Levítico"},
    {"Num", "Numbers", "Números"},
    {"Deut", "Deuteronomy", "Deuteronomio"},
    {"Josh", "Joshua", "Josué"},
    {"Judg", "Judges", "Jueces"},
    {"Ruth", "Ruth", "Rut"},
    {"1Sam", "1 Samuel", "1 Samuel"},
    {"2Sam", "2 Samuel", "2 Samuel"},
    {"1Kgs", "1 Kings", "1 Reyes"},
    {"2Kgs", "2 Kings", "2 Reyes"},
    {"1Chr", "1 Chronicles", "1 Crónicas"},
    {"2Chr", "2 Chronicles", "2 Crónicas"},
    {"Ezra", "Ezra", "Esdras"},
    {"Neh", "Nehemiah", "Nehemías"},
    {"Esth", "Esther", "Ester"},
    {"Job", "Job", "Job"},
    {"Ps", "Psalms", "Salmos"},
    {"Prov", "Proverbs", "Proverbios"},
    {"Eccl", "Ecclesiastes", "Eclesiastés"},
    {"Song", "Song of Solomon", "Cantares"},
    {"Isa", "Isaiah", "Isaías"},
    {"Jer", "Jeremiah", "Jeremías"},
    {"Lam", "Lamentations", "Lamentaciones"},
    {"Ezek", "Ezekiel", "Ezequiel"},
    {"Dan", "Daniel", "Daniel"},
    {"Hos", "Hosea", "Oseas"},
    {"Joel", "Joel", "Joel"},
    {"Amos", "Amos", "Amós"},
    {"Obad", "Obadiah", "Abdías"},
    {"Jonah", "Jonah", "Jonás"},
    {"Mic", "Micah", "Miqueas"},
    {"Nah", "Nahum", "Nahúm"},
    {"Hab", "Habakkuk", "Habacuc"},
    {"Zeph", "Zephaniah", "Sofonías"},
    {"Hag", "Haggai", "Hageo"},
    {"Zech", "Zechariah", "Zacarías"},
    {"Mal", "Malachi", "Malaquías"},
    {"Tob", "Tobit", "Tobías"},
    {"Jdt", "Judith", "Judit"},
    {"EsthGr", "Esther (Greek)", "Ester (griego)"},
    {"Wis", "Wisdom of Solomon", "Sabiduría"},
    {"Sir", "Sirach", "Eclesiástico"},
    {"Bar", "Baruch", "Baruc"},
    {"1Macc", "1 Maccabees", "1 Macabeos"},
    {"2Macc", "2 Maccabees", "2 Macabeos"},
    {"1Esd", "1 Esdras", "1 Esdras"},
    {"PrMan", "Prayer of Manasseh", "Oración de Manasés"},
    {"AddPs", "Psalm 151", "Salmo 151"},
    {"3Macc", "3 Maccabees", "3 Macabeos"},
    {"2Esd", "2 Esdras", "2 Esdras"},
    {"4Macc", "4 Maccabees", "4 Macabeos"},
    {"Matt", "Matthew", "Mateo"},
    {"Mark", "Mark", "Marcos"},
    {"Luke", "Luke", "Lucas"},
    {"John", "John", "Juan"},
    {"Acts", "Acts", "Hechos"},
    {"Rom", "Romans", "Romanos"},
    {"1Cor", "1 Corinthians", "1 Corintios"},
    {"2Cor", "2 Corinthians", "2 Corintios"},
    {"Gal", "Galatians", "Gálatas"},
    {"Eph", "Ephesians", "Efesios"},
    {"Phil", "Philippians", "Filipenses"},
    {"Col", "Colossians", "Colosenses"},
    {"1Thess", "1 Thessalonians", "1 Tesalonicenses"},
    {"2Thess", "2 Thessalonians", "2 Tesalonicenses"},
    {"1Tim", "1 Timothy", "1 Timoteo"},
    {"2Tim", "2 Timothy", "2 Timoteo"},
    {"Titus", "Titus", "Tito"},
    {"Phlm", "Philemon", "Filemón"},
    {"Heb", "Hebrews", "Hebreos"},
    {"Jas", "James", "Santiago"},
    {"1Pet", "1 Peter", "1 Pedro"},
    {"2Pet", "2 Peter", "2 Pedro"},
    {"1John", "1 John", "1 Juan"},
    {"2John", "2 John", "2 Juan"},
    {"3John", "3 John", "3 Juan"},
    {"Jude", "Jude", "Judas"},
    {"Rev", "Revelation", "Apocalipsis"},
};

// One command-line argument in its three parts; parse_source lets none of them be empty.
struct Source {
    std::string version;
    std::string language;
    std::string path;
};

// One verse as it goes into the table. Version and language are the same for a whole file, so
// write_rows takes them from the Source.
struct VerseRow {
    int book = 0;
    std::string title;
    int chapter = 0;
    int verse = 0;
    std::string text;
};

// Ends the process with status 1. As it does not return, callers may use the checked value right
// after the call.
[[noreturn]] void fail(std::string const& message) {
    std::fprintf(stderr, "qv-bible-convert: %s\n", message.c_str());
    std::exit(1);
}

std::string read_file(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path);
    std::ostringstream buffer;
    // The whole file is held in memory because the repairs in read_osis edit the raw text before
    // the parser sees it.
    buffer << in.rdbuf();
    return buffer.str();
}

// Builds the result in a second string, so inserted text is not searched again. `from` must not be
// empty: the search would then match at the same place for ever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(from, start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out.append(to);
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// The KJV export carries leftover USFM markers for the divine name instead of the
// OSIS element, which leaves some divineName elements unbalanced. Restoring the
// element makes the document well-formed again.
void repair_divine_name_markers(std::string& xml) {
    // The blank after the marker belongs to it and goes too: "\nd LORD\+nd*" becomes
    // "<divineName>LORD</divineName>".
    replace_all(xml, "\\nd ", "<divineName>");
    replace_all(xml, "\\+nd*", "</divineName>");
}

// Removes every start and end tag of an element (not its content), leaving a blank.
void drop_tags(std::string& xml, std::string_view name) {
    std::string out;
    out.reserve(xml.size());
    std::size_t position = 0;
    while (position < xml.size()) {
        std::size_t at = xml.find('<', position);
        if (at == std::string::npos) break;
        // Steps over the slash of an end tag, so start and end tags are compared by the same name.
        std::size_t name_start = at + 1 + (at + 1 < xml.size() && xml[at + 1] == '/' ? 1 : 0);
        std::size_t name_end = name_start + name.size();
        // The character after the name must end it, or "list" would also match "listing". For
        // "</list>" at position 0, name_start is 2 and name_end is 6, where the '>' stands, and
        // the whole tag becomes one blank.
        bool matches = xml.compare(name_start, name.size(), name) == 0 && name_end < xml.size() &&
                       (xml[name_end] == '>' || xml[name_end] == ' ');
        std::size_t close = matches ? xml.find('>', name_end) : std::string::npos;
        if (!matches || close == std::string::npos) {
            // Not the wanted tag: copies up to and including the '<' and searches on right behind
            // it, so other markup passes through unchanged.
            out.append(xml, position, at + 1 - position);
            position = at + 1;
            continue;
        }
        out.append(xml, position, at - position);
        out.push_back(' ');
        position = close + 1;
    }
    // Copies what follows the last '<', or the whole text when there was none.
    out.append(xml, position, std::string::npos);
    xml = std::move(out);
}

// The WEB export opens lists and their items in one verse and closes them in a
// later one, across the verse containers. They carry no text of their own, so
// their tags go.
void drop_list_tags(std::string& xml) {
    drop_tags(xml, "list");
    drop_tags(xml, "item");
}

// Elements whose content is not verse text.
bool is_dropped_element(std::string_view name) {
    // read_osis asks this for both start and end tags, and its depth count balances only because
    // both get the same answer.
    return name == "note" || name == "title" || name == "speaker" || name == "catchWord" || name == "rdg";
}

// Elements that separate words without any character of their own.
bool is_separating_element(std::string_view name) {
    // These give a blank at the start and at the end of the element; tidy_text later merges the
    // extra ones. "<l>He said</l><l>Go</l>" is collected as " He said  Go " and stored as "He said
    // Go".
    return name == "lb" || name == "l" || name == "lg" || name == "div" || name == "p" || name == "item" ||
           name == "list" || name == "milestone" || name == "chapter";
}

// Collapses every run of white space to one blank, drops the paragraph sign the
// KJV puts before new paragraphs and trims both ends.
std::string tidy_text(std::string const& raw) {
    std::string text = raw;
    // Done before the loop because the sign is two bytes in UTF-8 and the loop looks at single
    // bytes. The blank put in its place merges with those around it.
    replace_all(text, "\xC2\xB6", " ");  // ¶
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            pending_space = true;
            continue;
        }
        // A blank left where a note or a line break was never stands before punctuation.
        bool punctuation = c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == '?' || c == ')';
        // A blank is written only when a later character needs it. Leading space is dropped
        // because out is still empty, and trailing space stays pending and is not written: "  word
        // , next " gives "word, next".
        if (pending_space && !out.empty() && !punctuation) out.push_back(' ');
        pending_space = false;
        out.push_back(c);
    }
    return out;
}

// The parts of an identifier: "Gen.1.3" is book "Gen", chapter 1, verse 3.
struct ParsedId {
    std::string book;
    int chapter = 0;
    int verse = 0;
};

std::optional<ParsedId> parse_osis_id(std::string_view id) {
    // One verse per element in these exports ("Gen.1.1"); a space would list several.
    if (id.find(' ') != std::string_view::npos) id = id.substr(0, id.find(' '));
    auto first = id.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = id.find('.', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    ParsedId parsed;
    parsed.book = std::string(id.substr(0, first));
    // stoi throws when a part does not start with a number or is too large for an int; both give
    // no identifier. It stops at the first character that is no digit, so "16!a" reads as 16.
    try {
        parsed.chapter = std::stoi(std::string(id.substr(first + 1, second - first - 1)));
        parsed.verse = std::stoi(std::string(id.substr(second + 1)));
    } catch (...) {
        return std::nullopt;
    }
    return parsed;
}

// A missing attribute and an empty one both give an empty string. libxml2 hands over memory that
// the caller must free, so the value is copied first.
std::string attribute(xmlTextReaderPtr reader, char const* name) {
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<xmlChar const*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<char const*>(value));
    xmlFree(value);
    return text;
}

// Gathers the text of one verse at a time and turns it into a row when the verse ends. Text that
// arrives while no verse is open is ignored, which keeps headings and introductions between verses
// out. One collector serves one source, so book numbers and the check for repeats start afresh
// with each file.
class VerseCollector {
public:
    explicit VerseCollector(std::string language) : m_language(std::move(language)) {}

    void begin(ParsedId id) {
        // A new verse closes the one before it, so a missing end mark does not run two verses
        // together.
        finish();
        m_current = std::move(id);
        m_text.clear();
    }

    void finish() {
        // Calling this with no verse open does nothing. read_osis relies on that, since the end of
        // a verse and the end of its chapter may both call it.
        if (!m_current) return;
        ParsedId id = std::move(*m_current);
        m_current.reset();
        std::string key = id.book + "." + std::to_string(id.chapter) + "." + std::to_string(id.verse);
        // The first occurrence of a verse wins; a later one is counted and its text dropped. The
        // key uses the parsed numbers, so "Gen.01.1" and "Gen.1.1" are the same verse.
        if (!m_seen.emplace(key, true).second) {
            ++m_duplicates;
            return;
        }
        auto [book_number, title] = book_of(id.book);
        m_rows.push_back({book_number, title, id.chapter, id.verse, tidy_text(m_text)});
    }

    bool active() const { return m_current.has_value(); }
    void add_text(std::string_view text) {
        if (active()) m_text.append(text);
    }
    void add_space() {
        if (active()) m_text.push_back(' ');
    }

    std::vector<VerseRow>& rows() { return m_rows; }
    int duplicates() const { return m_duplicates; }

private:
    // Gives a book its number and title at first sight and remembers both. Numbers follow the
    // order of appearance in the file, from 1, not the place in BOOK_NAMES: a file that starts
    // with Matthew gives Matthew 1.
    std::pair<int, std::string> book_of(std::string const& osis) {
        auto found = m_books.find(osis);
        if (found != m_books.end()) return found->second;
        std::string title = osis;
        bool known = false;
        for (auto const& name : BOOK_NAMES) {
            if (osis != name.osis) continue;
            // Exactly "ES" chooses the Spanish titles; any other language gets the English ones.
            title = m_language == "ES" ? name.spanish : name.english;
            known = true;
        }
        // An unknown book keeps its identifier as title. It is remembered like the others, so the
        // warning appears once per file.
        if (!known) std::fprintf(stderr, "qv-bible-convert: unknown book %s kept as is\n", osis.c_str());
        int number = static_cast<int>(m_books.size()) + 1;
        m_books.emplace(osis, std::make_pair(number, title));
        return {number, title};
    }

    std::string m_language;
    std::optional<ParsedId> m_current;
    std::string m_text;
    std::vector<VerseRow> m_rows;
    std::map<std::string, std::pair<int, std::string>> m_books;
    std::map<std::string, bool> m_seen;
    int m_duplicates = 0;
};

// Walks the document as a stream. Verses come either as containers
// (<verse osisID>text</verse>) or as milestones (<verse sID/> text <verse eID/>);
// the text of a verse is every character between its start and end, notes and
// titles left out, whatever elements it is nested in.
std::vector<VerseRow> read_osis(Source const& source) {
    std::string xml = read_file(source.path);
    // Both repairs must come before the parser, which stops at the first unbalanced tag.
    repair_divine_name_markers(xml);
    drop_list_tags(xml);
    // NONET forbids the parser to fetch anything over the network, and HUGE lifts its built-in
    // size limits.
    xmlTextReaderPtr reader =
        xmlReaderForMemory(xml.data(), static_cast<int>(xml.size()), source.path.c_str(), "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_HUGE);
    if (!reader) fail("cannot start reading " + source.path);
    VerseCollector collector(source.language);
    int dropped_depth = 0;
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        int type = xmlTextReaderNodeType(reader);
        // The local name has no namespace prefix, so a prefixed element is recognised too.
        char const* raw_name = reinterpret_cast<char const*>(xmlTextReaderConstLocalName(reader));
        std::string_view name = raw_name ? raw_name : "";
        if (type == XML_READER_TYPE_ELEMENT) {
            bool empty = xmlTextReaderIsEmptyElement(reader) == 1;
            if (name == "verse") {
                // A verse element with an eID is the end mark of a milestone pair. It must be
                // tested first because it opens nothing.
                std::string end_id = attribute(reader, "eID");
                if (!end_id.empty()) {
                    collector.finish();
                    continue;
                }
                auto id = parse_osis_id(attribute(reader, "osisID"));
                if (!id) continue;
                collector.begin(*id);
                // An empty verse element without an sID has no text to wait for, so it closes at
                // once and gives a row without text. With an sID it is a start mark, and the verse
                // stays open until its eID.
                if (empty && attribute(reader, "sID").empty()) collector.finish();
                continue;
            }
            // The end of a chapter or book also ends its last verse: the WEB export
            // puts its glossary after them, still inside the last verse of Revelation.
            if ((name == "chapter" || (name == "div" && attribute(reader, "type") == "book")) &&
                !attribute(reader, "eID").empty()) {
                collector.finish();
                continue;
            }
            if (dropped_depth > 0) {
                // Dropped elements can be nested. In "<note>a<catchWord>b</catchWord>c</note>" the
                // depth goes 1, 2, 1, 0, so "c" is still left out. Empty elements do not count,
                // because the reader reports no end for them and the depth would not come down
                // again.
                if (!empty && is_dropped_element(name)) ++dropped_depth;
                continue;
            }
            if (is_dropped_element(name)) {
                // The WEB puts notes between words without a blank of their own.
                collector.add_space();
                if (!empty) ++dropped_depth;
                continue;
            }
            if (is_separating_element(name)) collector.add_space();
        } else if (type == XML_READER_TYPE_END_ELEMENT) {
            if (name == "verse") {
                collector.finish();
                continue;
            }
            // Inside a dropped element, only the end of another dropped element matters;
            // separators there add no blank.
            if (dropped_depth > 0) {
                if (is_dropped_element(name)) --dropped_depth;
                continue;
            }
            if (is_separating_element(name)) collector.add_space();
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                   type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
            // White-space nodes are collected as well, since they may be all that parts two words.
            if (dropped_depth > 0) continue;
            char const* value = reinterpret_cast<char const*>(xmlTextReaderConstValue(reader));
            if (value) collector.add_text(value);
        }
    }
    xmlFreeTextReader(reader);
    // The read loop ends with 0 at the end of the document and with a negative status on a parse
    // error. Stopping here keeps a partly read file out of the database.
    if (status != 0) fail(source.path + " is not well-formed XML");
    // Stores a verse that was still open when the document ended.
    collector.finish();
    if (collector.duplicates() > 0) {
        std::fprintf(stderr, "qv-bible-convert: %s: %d repeated verses skipped\n", source.path.c_str(),
                     collector.duplicates());
    }
    return std::move(collector.rows());
}

// Runs SQL that must succeed; on an error the process ends, so callers have nothing to check.
void exec(sqlite3* db, char const* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        fail(std::string("SQL failed: ") + text);
    }
}

// Inserts the rows through one prepared statement. It opens no transaction of its own; main puts
// one around all sources, which spares a commit per verse.
void write_rows(sqlite3* db, Source const& source, std::vector<VerseRow> const& rows) {
    sqlite3_stmt* insert = nullptr;
    char const* sql =
        "INSERT INTO quorvane_bible(book, title, chapter, verse, text, version, language) "
        "VALUES(?,?,?,?,?,?,?)";
    if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
    for (auto const& row : rows) {
        sqlite3_bind_int(insert, 1, row.book);
        // SQLITE_STATIC tells SQLite not to copy the text, so the strings must stay alive and
        // unchanged through the step. They do, as rows and source belong to the caller.
        sqlite3_bind_text(insert, 2, row.title.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, row.chapter);
        sqlite3_bind_int(insert, 4, row.verse);
        sqlite3_bind_text(insert, 5, row.text.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, source.version.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 7, source.language.c_str(), -1, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
        // A statement that has been stepped must be reset before it accepts new values.
        sqlite3_reset(insert);
    }
    // A statement left open would make sqlite3_close in main report the database as busy.
    sqlite3_finalize(insert);
}

// Splits at the first two colons, so the path may hold more of them. In "KJV:EN:kjv.xml" they
// stand at 3 and 6, which gives "KJV", two characters from 4 for "EN", and the rest from 7 as the
// path.
std::optional<Source> parse_source(std::string const& argument) {
    auto first = argument.find(':');
    if (first == std::string::npos) return std::nullopt;
    auto second = argument.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    Source source{argument.substr(0, first), argument.substr(first + 1, second - first - 1),
                  argument.substr(second + 1)};
    if (source.version.empty() || source.language.empty() || source.path.empty()) return std::nullopt;
    return source;
}

}  // namespace

int main(int argc, char** argv) {
    // A wrong call ends with 2, a failed conversion with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv-bible-convert OUTPUT.db VERSION:LANGUAGE:FILE.xml ...\n");
        return 2;
    }
    std::filesystem::path output = argv[1];
    std::vector<Source> sources;
    // All arguments are parsed before a file is created, so a mistake in the last one costs no
    // work.
    for (int index = 2; index < argc; ++index) {
        auto source = parse_source(argv[index]);
        if (!source) fail(std::string("expected VERSION:LANGUAGE:FILE.xml, got ") + argv[index]);
        sources.push_back(*source);
    }
    std::filesystem::path temporary = output;
    // The suffix is added to the file name itself, which keeps the temporary file in the output's
    // folder, where a rename need not cross file systems. The process id keeps runs at the same
    // time apart.
    temporary += ".tmp-" + std::to_string(::getpid());
    std::filesystem::remove(temporary);

    sqlite3* db = nullptr;
    if (sqlite3_open(temporary.c_str(), &db) != SQLITE_OK) fail("cannot create " + temporary.string());
    // Without journal and syncing the load is faster, but there is no rollback. That suits a file
    // nobody reads until the rename.
    exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    exec(db, qv::scripture::CREATE_BIBLE_TABLE);
    exec(db, qv::scripture::CREATE_BIBLE_FTS);
    exec(db, "BEGIN");
    for (auto const& source : sources) {
        auto rows = read_osis(source);
        std::size_t empty = 0;
        // Verses without text are counted for the report but still written.
        for (auto const& row : rows) empty += row.text.empty() ? 1 : 0;
        std::printf("%s (%s): %zu verses, %zu without text, from %s\n", source.version.c_str(),
                    source.language.c_str(), rows.size(), empty, source.path.c_str());
        // A well-formed file in which no verse was found stops the run before the commit.
        if (rows.empty()) fail(source.path + " holds no verses");
        write_rows(db, source, rows);
    }
    exec(db, "COMMIT");
    // Building the indexes after the load takes one pass over the finished table instead of an
    // update per inserted row.
    exec(db, qv::scripture::CREATE_BIBLE_INDEXES);
    // Naming the table as its own column makes this a command to the full-text index, not a row.
    // 'rebuild' fills the index from the stored verses, and 'optimize' then merges its parts for
    // faster searches.
    exec(db, "INSERT INTO quorvane_bible_fts(quorvane_bible_fts) VALUES('rebuild');");
    exec(db, "INSERT INTO quorvane_bible_fts(quorvane_bible_fts) VALUES('optimize');");
    exec(db, ("PRAGMA user_version = " + std::to_string(qv::scripture::BIBLE_SCHEMA_VERSION) + ";").c_str());
    // Needs the rows and indexes in place, as it records statistics about them for the query
    // planner.
    exec(db, "ANALYZE;");
    // SQLite refuses VACUUM inside a transaction, so it has to follow the COMMIT.
    exec(db, "VACUUM;");
    if (sqlite3_close(db) != SQLITE_OK) fail("cannot close " + temporary.string());

    std::error_code error;
    // Replaces an existing output in one step. Each failure before this line leaves the old
    // database as it was.
    std::filesystem::rename(temporary, output, error);
    if (error) fail("cannot rename " + temporary.string() + ": " + error.message());
    std::printf("wrote %s\n", output.c_str());
    return 0;
}
