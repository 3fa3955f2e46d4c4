// Handlers of the bible family: each reads its arguments, calls the scripture
// library, and writes the result.
#include "commands/bible/bible_commands.hpp"

#include "app/app_state.hpp"
#include "scripture/bible_download.hpp"
#include "scripture/bible_startup.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/verse_search.hpp"
#include "scripture/verse_splitting.hpp"
#include "store/media_schedule_store.hpp"

namespace qv {

namespace {

// The argument records, one per shape of call.
struct VersionArgs {
    // Matched by the store, not here. get_books and set_bible_version share this record.
    std::string version;
};
struct BookArgs {
    std::string book;
    std::string version;
};
// Shared by get_chapter and get_verses_count. The number is signed and is not range-checked here,
// so zero or a negative chapter goes to the store as it is.
struct ChapterArgs {
    std::string book;
    std::int32_t chapter = 0;
    std::string version;
};
// Names one verse by its place. For get_next_verse and get_prev_verse it is the verse to step
// from, not the one wanted.
struct VerseArgs {
    std::string book;
    std::int32_t chapter = 0;
    std::int32_t verse = 0;
    std::string version;
};
struct SearchArgs {
    std::string query;
    std::string version;
};
// Carries the verse itself rather than its place, so that the split needs no lookup and also works
// on text that did not come from the store.
struct SplitVerseArgs {
    Verse verse;
    // Left empty when the caller has no preference; split_verse_text receives the optional as it
    // is and deals with the empty case.
    std::optional<std::uint64_t> threshold;
};

// These functions are chosen by the type in the tag, so each argument record needs one of its own.
// The table inside is built once, at the first call, and is shared by later ones.
json::TypeOps const& json_ops(json::Tag<VersionArgs>) {
    static json::TypeOps const ops =
        json::record<VersionArgs>("VersionArgs", {
                                                     json::field("version", &VersionArgs::version),
                                                 });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<BookArgs>) {
    static json::TypeOps const ops =
        json::record<BookArgs>("BookArgs", {
                                               json::field("book", &BookArgs::book),
                                               json::field("version", &BookArgs::version),
                                           });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<ChapterArgs>) {
    static json::TypeOps const ops =
        json::record<ChapterArgs>("ChapterArgs", {
                                                     json::field("book", &ChapterArgs::book),
                                                     json::field("chapter", &ChapterArgs::chapter),
                                                     json::field("version", &ChapterArgs::version),
                                                 });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<VerseArgs>) {
    static json::TypeOps const ops =
        json::record<VerseArgs>("VerseArgs", {
                                                 json::field("book", &VerseArgs::book),
                                                 json::field("chapter", &VerseArgs::chapter),
                                                 json::field("verse", &VerseArgs::verse),
                                                 json::field("version", &VerseArgs::version),
                                             });
    return ops;
}
json::TypeOps const& json_ops(json::Tag<SearchArgs>) {
    static json::TypeOps const ops =
        json::record<SearchArgs>("SearchArgs", {
                                                   json::field("query", &SearchArgs::query),
                                                   json::field("version", &SearchArgs::version),
                                               });
    return ops;
}
// The verse field is a record in its own right and is read by the description that belongs to
// Verse.
json::TypeOps const& json_ops(json::Tag<SplitVerseArgs>) {
    static json::TypeOps const ops = json::record<SplitVerseArgs>(
        "SplitVerseArgs", {
                              json::field("verse", &SplitVerseArgs::verse),
                              json::field("threshold", &SplitVerseArgs::threshold),
                          });
    return ops;
}

// Takes no arguments and does not look at the call. It answers a plain yes or no, so an incomplete
// index is a normal answer and not an error.
Result<Reply> bible_fts_status(AppState& state, CommandCall const&) {
    return Reply::of(state.bible->search_index_ready());
}

// Success means only that the download was started. The work goes to the executors, and what
// becomes of it is not part of this reply; an error here is a failure to start.
Result<Reply> download_bible_db_cmd(AppState& state, CommandCall const&) {
    TRY(start_bible_download({state.data_dir, state.resource_dir, state.bible, state.bible_download_active},
                             *state.executors));
    return Reply::null();
}

// The list is not filtered by the disabled translations in the settings, unlike the one ai_start
// checks against. A version listed here can therefore still be refused for listening.
Result<Reply> get_bible_versions(AppState& state, CommandCall const&) {
    return Reply::of(state.bible->versions());
}

Result<Reply> get_books(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<VersionArgs>());
    return Reply::of(TRY(state.bible->list_books(args.version)));
}

// The store's error, if any, is returned unchanged, as in the other lookups of this family.
Result<Reply> get_chapter(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<ChapterArgs>());
    return Reply::of(TRY(state.bible->load_chapter(args.book, args.chapter, args.version)));
}

Result<Reply> get_chapters(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<BookArgs>());
    return Reply::of(TRY(state.bible->list_chapters(args.book, args.version)));
}

// The reply is an optional verse: a missing neighbour is answered with null, while a failed lookup
// is an error. Callers have to tell the two apart.
Result<Reply> get_next_verse(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<VerseArgs>());
    return Reply::of(TRY(state.bible->fetch_next_verse(args.book, args.chapter, args.verse, args.version)));
}

Result<Reply> get_prev_verse(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<VerseArgs>());
    return Reply::of(TRY(state.bible->fetch_prev_verse(args.book, args.chapter, args.verse, args.version)));
}

// This command reports start-up trouble, so it must answer when parts of the program did not come
// up. Both sources of notices are tested for null and count as empty lists when absent.
Result<Reply> get_startup_status(AppState& state, CommandCall const&) {
    std::vector<std::string> const startup_notices =
        state.startup_notices ? state.startup_notices->list() : std::vector<std::string>{};
    std::vector<std::string> const storage_notices =
        state.store ? state.store->startup_notices() : std::vector<std::string>{};
    // The two lists are passed separately, so notices of the start-up and notices of the storage
    // stay distinguishable for the function that builds the status.
    return Reply::of(
        bible_startup_status(state.data_dir, state.resource_dir, startup_notices, storage_notices));
}

Result<Reply> get_verse(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<VerseArgs>());
    return Reply::of(TRY(state.bible->fetch_verse(args.book, args.chapter, args.verse, args.version)));
}

// Despite its name this answers the numbers themselves, not how many there are: a chapter with
// verses 1 to 3 gives the list 1, 2, 3. A caller that wants the count takes the length.
Result<Reply> get_verses_count(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<ChapterArgs>());
    return Reply::of(TRY(state.bible->list_verse_numbers(args.book, args.chapter, args.version)));
}

// The search uses the Bible store alone. The theme matching state is not consulted, so this works
// whether or not that was ever prepared.
Result<Reply> search_semantic_query(AppState& state, CommandCall const& call) {
    auto const args = TRY(call.args<SearchArgs>());
    return Reply::of(TRY(search_verses(*state.bible, args.query, args.version)));
}

// The arguments are not const here because the name is moved into the store. It is not compared
// with the installed translations first, so the null reply does not confirm that such a
// translation exists.
Result<Reply> set_bible_version(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<VersionArgs>());
    state.bible->set_active_version(std::move(args.version));
    return Reply::null();
}

// Works from its arguments only and touches no shared state, which is why it can run inline on the
// caller's thread.
Result<Reply> split_verse(AppState&, CommandCall const& call) {
    auto const args = TRY(call.args<SplitVerseArgs>());
    return Reply::of(split_verse_text(args.verse, args.threshold));
}

using Verses = std::vector<Verse>;
using Numbers = std::vector<std::int32_t>;
using Names = std::vector<std::string>;
using MaybeVerse = std::optional<Verse>;

// The second type in a contract must be the type its handler passes to Reply::of; a row without
// one answers null. Rows are sorted by name. The last value names further windows for a command:
// the download, the search, the choice of version and the split have none, and get_startup_status
// adds the audience windows.
constexpr CommandEntry BIBLE_COMMANDS[] = {
    {"bible_fts_status", Mode::Inline, bible_fts_status,
     "Says whether the Bible full-text index is complete.", contract<NoArgs, bool>(), STAGE_WINDOW},
    {"download_bible_db_cmd", Mode::Async, download_bible_db_cmd, "Starts the Bible data download.",
     contract<NoArgs>()},
    {"get_bible_versions", Mode::Async, get_bible_versions, "Lists the English Bible translations.",
     contract<NoArgs, Names>(), STAGE_WINDOW},
    {"get_books", Mode::Async, get_books, "Lists the books of a translation in order.",
     contract<VersionArgs, Names>(), STAGE_WINDOW},
    {"get_chapter", Mode::Async, get_chapter, "Loads every verse of a chapter.",
     contract<ChapterArgs, Verses>(), STAGE_WINDOW},
    {"get_chapters", Mode::Async, get_chapters, "Lists the chapter numbers of a book.",
     contract<BookArgs, Numbers>(), STAGE_WINDOW},
    {"get_next_verse", Mode::Async, get_next_verse, "Answers the verse after a verse, or null.",
     contract<VerseArgs, MaybeVerse>(), STAGE_WINDOW},
    {"get_prev_verse", Mode::Async, get_prev_verse, "Answers the verse before a verse, or null.",
     contract<VerseArgs, MaybeVerse>(), STAGE_WINDOW},
    {"get_startup_status", Mode::Async, get_startup_status,
     "Says whether the Bible database exists, and why not.", contract<NoArgs, StartupStatus>(),
     STAGE_WINDOW | AUDIENCE_WINDOWS},
    {"get_verse", Mode::Async, get_verse, "Answers one verse, or null.", contract<VerseArgs, MaybeVerse>(),
     STAGE_WINDOW},
    {"get_verses_count", Mode::Async, get_verses_count, "Lists the verse numbers of a chapter.",
     contract<ChapterArgs, Numbers>(), STAGE_WINDOW},
    {"search_semantic_query", Mode::Async, search_semantic_query, "Finds verses by reference or by words.",
     contract<SearchArgs, VerseSearchResult>()},
    {"set_bible_version", Mode::Async, set_bible_version, "Remembers the translation chosen last.",
     contract<VersionArgs>()},
    {"split_verse", Mode::Inline, split_verse, "Cuts a verse into parts that fit the screen.",
     contract<SplitVerseArgs, Verses>()},
};

}  // namespace

// The span refers to the constant table above, so callers may keep it for as long as the program
// runs.
std::span<CommandEntry const> bible_commands() { return BIBLE_COMMANDS; }

}  // namespace qv
