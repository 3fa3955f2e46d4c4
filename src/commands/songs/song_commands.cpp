// Handlers of the song library: read the arguments into one record, call the song
// store, write the answer compactly.
#include "commands/songs/song_commands.hpp"

#include "app/app_state.hpp"
#include "model/song.hpp"
#include "store/song_store.hpp"

namespace qv {
namespace {

struct SaveSongArgs {
    Song song;
};

struct DeleteSongArgs {
    std::string id;
};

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

Result<Reply> list_songs(AppState& state, CommandCall const&) {
    return Reply::of(TRY(list_all_songs(*state.store)));
}

Result<Reply> save_song_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<SaveSongArgs>());
    return Reply::of(TRY(save_song(*state.store, std::move(args.song))));
}

Result<Reply> delete_song_command(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<DeleteSongArgs>());
    TRY(delete_song(*state.store, args.id));
    return Reply::null();
}

constexpr CommandEntry SONG_COMMANDS[] = {
    {"delete_song", Mode::Async, delete_song_command, "Removes a song from the library.",
     contract<DeleteSongArgs>()},
    {"list_songs", Mode::Async, list_songs, "Lists the library's songs in title order.",
     contract<NoArgs, std::vector<Song>>(), STAGE_WINDOW},
    {"save_song", Mode::Async, save_song_command,
     "Stores a song, new or changed, and answers it with its id.", contract<SaveSongArgs, Song>()},
};

}  // namespace

std::span<CommandEntry const> song_commands() { return SONG_COMMANDS; }

}  // namespace qv
