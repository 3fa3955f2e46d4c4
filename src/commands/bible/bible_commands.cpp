// Handlers of the bible family: each reads its arguments, calls the scripture
// library, and writes the result.
#include "commands/bible/bible_commands.hpp"

#include "main/app_state.hpp"
#include "scripture/bible_download.hpp"
#include "scripture/bible_startup.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/verse_search.hpp"
#include "scripture/verse_splitting.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

namespace {

Result<Json> bible_fts_status(AppState& state, CommandCall const&) {
    return Json(state.bible->search_index_ready());
}

Result<Json> download_bible_db_cmd(AppState& state, CommandCall const&) {
    TRY(start_bible_download({state.data_dir, state.resource_dir, state.bible, state.bible_download_active},
                             *state.executors));
    return Json(nullptr);
}

Result<Json> get_bible_versions(AppState& state, CommandCall const&) {
    return json::to_value(state.bible->versions());
}

Result<Json> get_books(AppState& state, CommandCall const& call) {
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->list_books(version)));
}

Result<Json> get_chapter(AppState& state, CommandCall const& call) {
    auto const book = TRY(call.required<std::string>("book"));
    auto const chapter = TRY(call.required<std::int32_t>("chapter"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->load_chapter(book, chapter, version)));
}

Result<Json> get_chapters(AppState& state, CommandCall const& call) {
    auto const book = TRY(call.required<std::string>("book"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->list_chapters(book, version)));
}

Result<Json> get_next_verse(AppState& state, CommandCall const& call) {
    auto const book = TRY(call.required<std::string>("book"));
    auto const chapter = TRY(call.required<std::int32_t>("chapter"));
    auto const verse = TRY(call.required<std::int32_t>("verse"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->fetch_next_verse(book, chapter, verse, version)));
}

Result<Json> get_prev_verse(AppState& state, CommandCall const& call) {
    auto const book = TRY(call.required<std::string>("book"));
    auto const chapter = TRY(call.required<std::int32_t>("chapter"));
    auto const verse = TRY(call.required<std::int32_t>("verse"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->fetch_prev_verse(book, chapter, verse, version)));
}

Result<Json> get_startup_status(AppState& state, CommandCall const&) {
    std::vector<std::string> const startup_notices =
        state.startup_notices ? state.startup_notices->list() : std::vector<std::string>{};
    std::vector<std::string> const storage_notices =
        state.store ? state.store->startup_notices() : std::vector<std::string>{};
    return json::to_value(bible_startup_status(state.data_dir, state.resource_dir, startup_notices, storage_notices));
}

Result<Json> get_verse(AppState& state, CommandCall const& call) {
    auto const book = TRY(call.required<std::string>("book"));
    auto const chapter = TRY(call.required<std::int32_t>("chapter"));
    auto const verse = TRY(call.required<std::int32_t>("verse"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->fetch_verse(book, chapter, verse, version)));
}

Result<Json> get_verses_count(AppState& state, CommandCall const& call) {
    auto const book = TRY(call.required<std::string>("book"));
    auto const chapter = TRY(call.required<std::int32_t>("chapter"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(state.bible->list_verse_numbers(book, chapter, version)));
}

Result<Json> search_semantic_query(AppState& state, CommandCall const& call) {
    auto const query = TRY(call.required<std::string>("query"));
    auto const version = TRY(call.required<std::string>("version"));
    return json::to_value(TRY(search_verses(*state.bible, query, version)));
}

Result<Json> set_bible_version(AppState& state, CommandCall const& call) {
    auto version = TRY(call.required<std::string>("version"));
    state.bible->set_active_version(std::move(version));
    return Json(nullptr);
}

Result<Json> split_verse(AppState&, CommandCall const& call) {
    auto const verse = TRY(call.required<Verse>("verse"));
    auto const threshold = TRY(call.optional<std::uint64_t>("threshold"));
    return json::to_value(split_verse_text(verse, threshold));
}

constexpr CommandEntry COMMANDS[] = {
    {"bible_fts_status", Mode::Inline, bible_fts_status, "Says whether the Bible full-text index is complete."},
    {"download_bible_db_cmd", Mode::Async, download_bible_db_cmd, "Starts the Bible data download."},
    {"get_bible_versions", Mode::Async, get_bible_versions, "Lists the English Bible translations."},
    {"get_books", Mode::Async, get_books, "Lists the books of a translation in order."},
    {"get_chapter", Mode::Async, get_chapter, "Loads every verse of a chapter."},
    {"get_chapters", Mode::Async, get_chapters, "Lists the chapter numbers of a book."},
    {"get_next_verse", Mode::Async, get_next_verse, "Answers the verse after a verse, or null."},
    {"get_prev_verse", Mode::Async, get_prev_verse, "Answers the verse before a verse, or null."},
    {"get_startup_status", Mode::Async, get_startup_status, "Says whether the Bible database exists, and why not."},
    {"get_verse", Mode::Async, get_verse, "Answers one verse, or null."},
    {"get_verses_count", Mode::Async, get_verses_count, "Lists the verse numbers of a chapter."},
    {"search_semantic_query", Mode::Async, search_semantic_query, "Finds verses by reference or by words."},
    {"set_bible_version", Mode::Async, set_bible_version, "Remembers the translation chosen last."},
    {"split_verse", Mode::Inline, split_verse, "Cuts a verse into parts that fit the screen."},
};

}  // namespace

std::span<CommandEntry const> bible_commands() {
    return COMMANDS;
}

}  // namespace qv
