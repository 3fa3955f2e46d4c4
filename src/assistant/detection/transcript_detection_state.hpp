// The reference memory of one listening session and the contextual detector that
// reads a follow-up ("verse sixteen", "eight verse twenty eight") against it: the
// session's translation, the book last named, a pending chapter, the chapter
// anchor, and the current reference, which is the process-wide live-verse marker
// (output/live_verse.hpp) rather than a record of the session's own.
//
// Shared by handle between transcript handling and the session's background tasks;
// any thread. The two lists are fixed at creation; every other field has its own
// mutex, held for one read or one write only, never across a call out. Times are
// readings of the monotonic clock given at creation (tests give their own).
//
// The chapter anchor moves through these states:
//   Empty  --update_chapter_anchor (book and chapter named)--> Set(book, time, chapter)
//   Set    --update_chapter_anchor (another book, or 45 s old)--> Empty
//   Set    --detect_contextual_reference (45 s old) / clear_chapter_anchor--> Empty
// While Set and at most 45 s old, a follow-up is read against the anchor first.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assistant/detection/contextual_reference.hpp"
#include "assistant/detection/spoken_references.hpp"
#include "model/display_item.hpp"
#include "model/verse.hpp"

namespace qv {

class DisplayState;

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

// How long a book and chapter named without a verse stay the anchor.
inline constexpr std::chrono::seconds CHAPTER_ANCHOR_LIFETIME{45};

struct TranscriptDetectionOptions {
    std::vector<std::string> allowed_translations;
    BookCatalog catalog;
    std::string translation;
    // The primary output, whose live and staged verses stand in for an empty
    // marker; null when there is none.
    std::shared_ptr<DisplayState> display;
    MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };
};

class TranscriptDetectionState {
public:
    static std::shared_ptr<TranscriptDetectionState> create(TranscriptDetectionOptions options);

    TranscriptDetectionState(TranscriptDetectionState const&) = delete;
    TranscriptDetectionState& operator=(TranscriptDetectionState const&) = delete;

    std::vector<std::string> const& allowed_translations() const { return m_allowed_translations; }
    BookCatalog const& catalog() const { return m_catalog; }
    std::chrono::steady_clock::time_point now() const { return m_clock(); }

    std::string current_translation() const;
    void set_current_translation(std::string translation);

    // The marker becomes the verse's book, chapter and verse, now; the verse is no
    // longer provisional.
    void remember_reference(Verse const& verse);
    // The marker; when it is empty the live verse of the output, else its staged
    // verse (each stamped now); none when neither holds a verse. A verse that only
    // interim text suggested (and the console may have staged) is no base: words
    // that later segments replace never choose where voice navigation starts.
    std::optional<ScriptureReference> current_scripture_reference() const;
    // A verse suggested from interim text and from no final segment yet.
    void note_interim_verse(Verse const& verse);

    // After each final segment: the book of its last reference, else the book it
    // ends with, becomes the last spoken book.
    void remember_spoken_book(TokenSpan tokens, std::vector<CitedReference> const& references);
    // Pending when the segment cited nothing and ended "<book> chapter".
    void update_chapter_pending(TokenSpan tokens, std::size_t reference_count);
    void update_chapter_anchor(TokenSpan tokens, std::vector<CitedReference> const& references);
    void clear_chapter_anchor();

    // A follow-up read against the anchor, the last spoken book and the current
    // reference; clears a pending chapter and remembers the book it found.
    std::optional<CitedReference> detect_contextual_reference(TokenSpan words);

    // What tests and voice commands read.
    std::optional<std::string> last_spoken_book() const;
    bool chapter_pending() const;
    std::optional<ScriptureReference> chapter_anchor() const;

private:
    explicit TranscriptDetectionState(TranscriptDetectionOptions options);

    std::vector<std::string> const m_allowed_translations;
    BookCatalog const m_catalog;
    std::shared_ptr<DisplayState> const m_display;
    MonotonicClock const m_clock;

    mutable std::mutex m_translation_mutex;
    std::string m_translation;

    struct SpokenBook {
        std::optional<std::string> book;
        std::optional<std::chrono::steady_clock::time_point> at;
    };
    mutable std::mutex m_spoken_book_mutex;
    SpokenBook m_spoken_book;

    mutable std::mutex m_pending_mutex;
    bool m_chapter_pending = false;

    mutable std::mutex m_anchor_mutex;
    std::optional<ScriptureReference> m_anchor;  // verse unused

    // Book, chapter and verse of the provisional verses, newest last, at most
    // MAX_INTERIM_VERSES.
    struct VerseKey {
        std::string book;
        int chapter = 0;
        int verse = 0;
        bool operator==(VerseKey const&) const = default;
    };
    static constexpr std::size_t MAX_INTERIM_VERSES = 32;
    bool is_interim_only(std::optional<DisplayItem> const& item) const;
    mutable std::mutex m_interim_mutex;
    std::vector<VerseKey> m_interim_verses;
};

}  // namespace qv
