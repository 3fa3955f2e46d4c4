// Handlers of the song library: read the arguments into one record, call the song
// store, write the answer compactly. The list carries no lyrics; one song is fetched
// whole by id, and the search looks through the lyrics here.
#include "commands/songs/song_commands.hpp"

#include "app/app_state.hpp"
#include "model/song.hpp"
#include "store/song_store.hpp"

namespace qv {
namespace {

// The song sits under the key "song", so the record has one member instead of being the Song
// itself.
struct SaveSongArgs {
    Song song;
};

// Same shape as GetSongArgs but a type of its own, so each command has its own record name and can
// gain fields without changing the other.
struct DeleteSongArgs {
    std::string id;
};

struct GetSongArgs {
    std::string id;
};

struct SearchSongsArgs {
    std::string query;
};

// Chosen by the tag type when call.args reads the record. The static table is built on first use
// and returned by reference afterwards.
json::TypeOps const& json_ops(json::Tag<SaveSongArgs>) {
    static json::TypeOps const ops =
        json::record<SaveSongArgs>("SaveSongArgs", {
                                                       json::field("song", &SaveSongArgs::song),
                                                   });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<DeleteSongArgs>) {
    static json::TypeOps const ops =
        json::record<DeleteSongArgs>("DeleteSongArgs", {
                                                           json::field("id", &DeleteSongArgs::id),
                                                       });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<GetSongArgs>) {
    static json::TypeOps const ops =
        json::record<GetSongArgs>("GetSongArgs", {
                                                     json::field("id", &GetSongArgs::id),
                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SearchSongsArgs>) {
    static json::TypeOps const ops =
        json::record<SearchSongsArgs>("SearchSongsArgs", {
                                                             json::field("query", &SearchSongsArgs::query),
                                                         });
    return ops;
}

Result<Reply> list_songs(AppState& state, CommandCall const&) {
    // Answers listings rather than songs, which keeps the reply small for a large library.
    return Reply::of(TRY(list_song_listings(*state.store)));
}

Result<Reply> get_song(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<GetSongArgs>());
    // An id that is no longer in the library is not an error: the contract's reply is optional,
    // and null goes out.
    return Reply::of(TRY(load_song(*state.store, args.id)));
}

Result<Reply> search_songs(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SearchSongsArgs>());
    // Only ids are answered, so a caller that wants the words of a match asks get_song for that
    // id.
    return Reply::of(TRY(search_song_ids(*state.store, args.query)));
}

Result<Reply> save_song_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SaveSongArgs>());
    // The song is moved out of args, which must not be read afterwards. The reply is the stored
    // song, from which the caller of a new one learns its id.
    return Reply::of(TRY(save_song(*state.store, std::move(args.song))));
}

Result<Reply> delete_song_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<DeleteSongArgs>());
    // Only the error matters here; success answers null.
    TRY(delete_song(*state.store, args.id));
    return Reply::null();
}

// All rows are async, so the store work does not run inline with the caller. The two reading
// commands get_song and list_songs also name the stage window; search, save and delete do not.
constexpr CommandEntry SONG_COMMANDS[] = {
    {"delete_song", Mode::Async, delete_song_command, "Removes a song from the library.",
     contract<DeleteSongArgs>()},
    {"get_song", Mode::Async, get_song, "Answers one song of the library whole, or null when it is gone.",
     contract<GetSongArgs, std::optional<Song>>(), STAGE_WINDOW},
    {"list_songs", Mode::Async, list_songs, "Lists the library's songs in title order, without their lyrics.",
     contract<NoArgs, std::vector<SongListing>>(), STAGE_WINDOW},
    {"save_song", Mode::Async, save_song_command,
     "Stores a song, new or changed, and answers it with its id.", contract<SaveSongArgs, Song>()},
    {"search_songs", Mode::Async, search_songs,
     "Answers the ids, in list order, of the songs whose words, lyrics included, hold the query.",
     contract<SearchSongsArgs, std::vector<std::string>>()},
};

}  // namespace

// The array has static storage, so the span stays valid after the return.
std::span<CommandEntry const> song_commands() { return SONG_COMMANDS; }

}  // namespace qv
