// The Bible database's schema, written once: the converter (qv-bible-convert)
// creates quorvane_bible.db with it and the Bible store opens, migrates and
// indexes the same file with it. Depends on nothing, so the converter includes it
// without linking the scripture library.
#pragma once

namespace qv::scripture {

// PRAGMA user_version of a database whose search index has the current tokenizer;
// an older file gets its index dropped and made again on open.
inline constexpr int BIBLE_SCHEMA_VERSION = 2;

// One row per verse; a verse the source has without text keeps its place with
// text NULL (or empty), so the numbering stays whole.
inline constexpr char const* CREATE_BIBLE_TABLE = R"(CREATE TABLE quorvane_bible (
    book INTEGER NOT NULL,
    title TEXT NOT NULL,
    chapter INTEGER NOT NULL,
    verse INTEGER NOT NULL,
    text TEXT,
    version TEXT NOT NULL,
    language TEXT NOT NULL
))";

// The full-text index over the verse table (external content, same rowids). The
// tokenizer names its wrapper first: "porter unicode61 remove_diacritics 2" is
// unicode61 without diacritics under Porter stemming; SQLite 3.40 refuses the
// arguments in the other order.
inline constexpr char const* CREATE_BIBLE_FTS =
    R"(CREATE VIRTUAL TABLE IF NOT EXISTS quorvane_bible_fts USING fts5(
            title,
            text,
            version,
            content='quorvane_bible',
            content_rowid='rowid',
            tokenize='porter unicode61 remove_diacritics 2'
        ))";

// Indexes for the reading queries: a chapter by exact title, a verse by number
// (the title is then compared case-insensitively), the title and version lists.
// Made after the rows are in, which is faster than keeping them up to date.
inline constexpr char const* CREATE_BIBLE_INDEXES = R"(
CREATE INDEX quorvane_bible_by_title ON quorvane_bible(version, title, chapter, verse);
CREATE INDEX quorvane_bible_by_number ON quorvane_bible(version, chapter, verse);
CREATE INDEX quorvane_bible_titles ON quorvane_bible(title);
CREATE INDEX quorvane_bible_languages ON quorvane_bible(language, version);
)";

}  // namespace qv::scripture
