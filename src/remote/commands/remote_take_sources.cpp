// The take's sources over the snapshot sources (remote_take_sources.hpp).
#include "remote/commands/remote_take_sources.hpp"

#include "scripture/bible_store.hpp"
#include "store/presentation_store.hpp"

namespace qv {

// A verse without a version (an old stored entry) reads the console's Bible.
std::string SnapshotTakeSources::version_of(Verse const& verse) {
    // With no active Bible either, the lookup goes ahead with an empty version, and the store's
    // answer decides.
    if (!verse.version.empty()) return verse.version;
    return m_sources.active_bible_version().value_or(std::string());
}

// Counts from the end of a range: for verses 3 to 5 it asks for what follows 5. A missing store
// and a failed lookup both give none, so the take does not learn the reason.
std::optional<Verse> SnapshotTakeSources::verse_after(Verse const& verse) {
    auto store = m_sources.bible_store();
    if (!store) return std::nullopt;
    auto found = store->fetch_next_verse(verse.book, verse.chapter, verse.verse_end.value_or(verse.verse),
                                         version_of(verse));
    if (!found) return std::nullopt;
    return std::move(*found);
}

// Counts from the start of a range: for verses 3 to 5 it asks for what precedes 3.
std::optional<Verse> SnapshotTakeSources::verse_before(Verse const& verse) {
    auto store = m_sources.bible_store();
    if (!store) return std::nullopt;
    auto found = store->fetch_prev_verse(verse.book, verse.chapter, verse.verse, version_of(verse));
    if (!found) return std::nullopt;
    return std::move(*found);
}

// Looks up by the verse number and ignores the text and verse_end of `part`, so the result is the
// store's own full entry.
std::optional<Verse> SnapshotTakeSources::whole_verse(Verse const& part) {
    auto store = m_sources.bible_store();
    if (!store) return std::nullopt;
    auto found = store->fetch_verse(part.book, part.chapter, part.verse, version_of(part));
    if (!found) return std::nullopt;
    return std::move(*found);
}

// A deck that is absent and one that fails to load look the same to the take: none.
std::optional<CustomPresentation> SnapshotTakeSources::deck(std::string const& presentation_id) {
    auto store = m_sources.media_store();
    if (!store) return std::nullopt;
    auto deck = load_studio_presentation_core(store->db(), presentation_id);
    if (!deck) return std::nullopt;
    return std::move(*deck);
}

Json SnapshotTakeSources::lower_third_templates() { return m_sources.lower_third_templates(); }

// Changes this one setting and leaves the others. A take without a source device hands the writer
// an empty name, and a failed write is passed back to the caller.
Result<void> SnapshotTakeSources::hide_background_logo(SourceDevice const& source) {
    TRY(m_sources.change_settings(
        [](PresentationSettings& settings) { settings.show_background_logo = false; },
        source.value_or(std::string())));
    return {};
}

}  // namespace qv
