// The reference memory and the contextual detector.
#include "assistant/detection/transcript_detection_state.hpp"

#include <algorithm>

#include "output/display_state.hpp"
#include "output/live_verse.hpp"

namespace qv {

namespace {

// Remembers what the transcript and the display last referred to, and uses it to resolve words
// that name no book. The chapter anchor is tried first, then the current verse together with the
// last spoken book. The translation, interim verses, spoken book, pending flag and anchor each
// have their own mutex, and no method here holds two of them at once. For one segment,
// remember_spoken_book has to run before update_chapter_pending if a book named in that segment is
// to count, because the latter reads the remembered book.
constexpr std::int64_t MAX_ANCHOR_CHAPTER = 150;

// A token of ASCII digits only, read as a chapter number from 1 to 150.
std::optional<std::int64_t> digits_chapter(std::string_view token) {
    if (token.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at 151 keeps a long digit string from overflowing and still marks it as out of
        // range: "1500" goes 1, 15, 150, 151 and is rejected below.
        value = std::min<std::int64_t>(value * 10 + (c - '0'), MAX_ANCHOR_CHAPTER + 1);
    }
    if (value < 1 || value > MAX_ANCHOR_CHAPTER) return std::nullopt;
    return value;
}

// The reference is stamped with the caller's `now`, not with the time the verse was shown.
// Negative numbers become 0, as the cast would turn them into huge ones.
std::optional<ScriptureReference> verse_of(std::optional<DisplayItem> const& item,
                                           std::chrono::steady_clock::time_point now) {
    if (!item) return std::nullopt;
    auto const* verse = std::get_if<Verse>(&*item);
    if (!verse) return std::nullopt;
    return ScriptureReference{verse->book, now, static_cast<std::uint32_t>(std::max(verse->chapter, 0)),
                              static_cast<std::uint32_t>(std::max(verse->verse, 0))};
}

}  // namespace

std::shared_ptr<TranscriptDetectionState> TranscriptDetectionState::create(
    TranscriptDetectionOptions options) {
    return std::shared_ptr<TranscriptDetectionState>(new TranscriptDetectionState(std::move(options)));
}

// An empty clock option falls back to steady_clock. The display may be null, in which case
// current_scripture_reference answers from the live marker alone.
TranscriptDetectionState::TranscriptDetectionState(TranscriptDetectionOptions options)
    : m_allowed_translations(std::move(options.allowed_translations)),
      m_catalog(std::move(options.catalog)),
      m_display(std::move(options.display)),
      m_clock(options.clock ? std::move(options.clock)
                            : MonotonicClock([] { return std::chrono::steady_clock::now(); })),
      m_translation(std::move(options.translation)) {}

std::string TranscriptDetectionState::current_translation() const {
    std::lock_guard lock(m_translation_mutex);
    return m_translation;
}

void TranscriptDetectionState::set_current_translation(std::string translation) {
    std::lock_guard lock(m_translation_mutex);
    m_translation = std::move(translation);
}

// Taking the verse off the interim list comes first, so is_interim_only no longer holds it back by
// the time it is recorded as the live reference.
void TranscriptDetectionState::remember_reference(Verse const& verse) {
    {
        std::lock_guard lock(m_interim_mutex);
        std::erase(m_interim_verses, VerseKey{verse.book, verse.chapter, verse.verse});
    }
    record_live_reference(verse.book, static_cast<std::uint32_t>(std::max(verse.chapter, 0)),
                          static_cast<std::uint32_t>(std::max(verse.verse, 0)), now());
}

void TranscriptDetectionState::note_interim_verse(Verse const& verse) {
    VerseKey key{verse.book, verse.chapter, verse.verse};
    std::lock_guard lock(m_interim_mutex);
    // Noting a verse again moves it to the back. Keys stay unique and ordered oldest first, so one
    // erase at the front is enough to restore the limit.
    std::erase(m_interim_verses, key);
    m_interim_verses.push_back(std::move(key));
    if (m_interim_verses.size() > MAX_INTERIM_VERSES) m_interim_verses.erase(m_interim_verses.begin());
}

// Compares book, chapter and verse only. An empty item, or one that is not a verse, is never
// interim.
bool TranscriptDetectionState::is_interim_only(std::optional<DisplayItem> const& item) const {
    auto const* verse = item ? std::get_if<Verse>(&*item) : nullptr;
    if (!verse) return false;
    std::lock_guard lock(m_interim_mutex);
    return std::find(m_interim_verses.begin(), m_interim_verses.end(),
                     VerseKey{verse->book, verse->chapter, verse->verse}) != m_interim_verses.end();
}

// Looks at the live marker, then the live item, then the staged one. Interim verses on the display
// are passed over, so a provisional match does not become the context for later words.
std::optional<ScriptureReference> TranscriptDetectionState::current_scripture_reference() const {
    auto marker = last_live_verse();
    if (marker.book) return ScriptureReference{*marker.book, marker.set_at, marker.chapter, marker.verse};
    if (!m_display) return std::nullopt;
    auto const at = now();
    auto const live = m_display->live();
    if (!is_interim_only(live)) {
        if (auto verse = verse_of(live, at)) return verse;
    }
    auto const staged = m_display->staged();
    if (is_interim_only(staged)) return std::nullopt;
    return verse_of(staged, at);
}

void TranscriptDetectionState::remember_spoken_book(TokenSpan tokens,
                                                    std::vector<CitedReference> const& references) {
    std::optional<std::string> book =
        references.empty() ? find_trailing_book(tokens, m_catalog) : std::optional(references.back().book);
    // With no book in these tokens, the earlier book and its time both stay.
    if (!book) return;
    auto const at = now();
    std::lock_guard lock(m_spoken_book_mutex);
    m_spoken_book.book = std::move(book);
    m_spoken_book.at = at;
}

// Each call overwrites the flag, so a segment that does not end in "chapter" also clears a pending
// one.
void TranscriptDetectionState::update_chapter_pending(TokenSpan tokens, std::size_t reference_count) {
    bool const pending = reference_count == 0 && !tokens.empty() && tokens.back() == "chapter" &&
                         last_spoken_book().has_value();
    std::lock_guard lock(m_pending_mutex);
    m_chapter_pending = pending;
}

void TranscriptDetectionState::update_chapter_anchor(TokenSpan all_tokens,
                                                     std::vector<CitedReference> const& references) {
    TokenSpan const tokens = detection_window(all_tokens);
    struct Candidate {
        BookAlias const* alias = nullptr;
        std::int64_t chapter = 0;
        std::size_t end = 0;
    };
    std::optional<Candidate> best;
    for_each_alias_match(tokens, m_catalog, [&](BookAlias const& alias, std::size_t p) {
        // An alias that ends the text has no chapter after it; the trailing-book check below deals
        // with that case.
        if (p >= tokens.size()) return;
        Candidate candidate{&alias, 0, 0};
        if (tokens[p] == "chapter") {
            auto chapter = parse_spoken_number(tokens, p + 1);
            if (!chapter || chapter->value < 1 || chapter->value > MAX_ANCHOR_CHAPTER) return;
            candidate.chapter = chapter->value;
            candidate.end = chapter->next;
        } else {
            // Without the word "chapter" only digits count here: "john 3" gives a candidate, "john
            // three" does not.
            auto chapter = digits_chapter(tokens[p]);
            if (!chapter) return;
            candidate.chapter = *chapter;
            candidate.end = p + 1;
        }
        // The match that reaches furthest into the text wins. On a tie the longer alias does, so
        // "1 john 3" anchors to 1 John even if "john" matches too.
        if (!best || candidate.end > best->end ||
            (candidate.end == best->end && alias.words.size() > best->alias->words.size()))
            best = candidate;
    });
    auto const at = now();
    if (best) {
        std::lock_guard lock(m_anchor_mutex);
        m_anchor = ScriptureReference{best->alias->title, at, static_cast<std::uint32_t>(best->chapter), 0};
        return;
    }
    // Covers chapters given in number words: "romans eight twenty eight" yields no candidate
    // above, but its reference supplies chapter 8. The anchor's verse is 0 because it stands for
    // the chapter alone.
    if (!references.empty()) {
        std::lock_guard lock(m_anchor_mutex);
        m_anchor = ScriptureReference{references.back().book, at, references.back().chapter, 0};
        return;
    }
    auto trailing = find_trailing_book(tokens, m_catalog);
    std::lock_guard lock(m_anchor_mutex);
    // Naming another book at the end drops the anchor, while naming the same book keeps it with
    // its old time.
    if (trailing && m_anchor && m_anchor->book != *trailing) m_anchor.reset();
    if (m_anchor && at - m_anchor->at > CHAPTER_ANCHOR_LIFETIME) m_anchor.reset();
}

void TranscriptDetectionState::clear_chapter_anchor() {
    std::lock_guard lock(m_anchor_mutex);
    m_anchor.reset();
}

std::optional<CitedReference> TranscriptDetectionState::detect_contextual_reference(TokenSpan all_words) {
    TokenSpan const words = detection_window(all_words);
    auto const at = now();
    if (auto anchor = chapter_anchor()) {
        if (at - anchor->at <= CHAPTER_ANCHOR_LIFETIME) {
            // A match on the anchor returns at once and leaves the pending flag and the spoken
            // book as they were.
            if (auto found = match_contextual_reference(words, anchor->book, anchor, false)) return found;
        } else {
            std::lock_guard lock(m_anchor_mutex);
            // Tested again under the lock, because `anchor` is a copy and another thread may have
            // stored a fresh one since.
            if (m_anchor && at - m_anchor->at > CHAPTER_ANCHOR_LIFETIME) m_anchor.reset();
        }
    }
    SpokenBook spoken;
    {
        std::lock_guard lock(m_spoken_book_mutex);
        spoken = m_spoken_book;
    }
    bool const pending = chapter_pending();
    auto current = current_scripture_reference();

    std::optional<std::string> hint;
    if (!current || pending) {
        hint = spoken.book;
    } else if (spoken.at && *spoken.at > current->at) {
        hint = spoken.book;
    }
    auto result = match_contextual_reference(words, hint, current, pending);
    // A pending "chapter" serves one attempt, whether or not it led to a reference.
    if (pending) {
        std::lock_guard lock(m_pending_mutex);
        m_chapter_pending = false;
    }
    if (result) {
        std::lock_guard lock(m_spoken_book_mutex);
        // Only the book changes; `at` still tells when remember_spoken_book last stored one.
        m_spoken_book.book = result->book;
    }
    return result;
}

std::optional<std::string> TranscriptDetectionState::last_spoken_book() const {
    std::lock_guard lock(m_spoken_book_mutex);
    return m_spoken_book.book;
}

bool TranscriptDetectionState::chapter_pending() const {
    std::lock_guard lock(m_pending_mutex);
    return m_chapter_pending;
}

// Returns a copy without checking its age, so the caller has to compare `at` with
// CHAPTER_ANCHOR_LIFETIME.
std::optional<ScriptureReference> TranscriptDetectionState::chapter_anchor() const {
    std::lock_guard lock(m_anchor_mutex);
    return m_anchor;
}

}  // namespace qv
