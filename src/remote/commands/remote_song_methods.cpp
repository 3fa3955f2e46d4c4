// The song methods and service.list: search the saved songs (and the hymns when
// asked), list a song's lines in play order, put one section on the staged or live
// output through the console's display cores (the device as source), and read the
// active service. The songs come from the kept catalogs (remote_song_catalog.hpp).
#include <algorithm>

#include "output/display_operations.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_song_catalog.hpp"
#include "remote/commands/remote_take_sources.hpp"
#include "remote/mod/remote_payloads.hpp"
#include "remote/mod/remote_sanitize.hpp"
#include "scripture/unicode_text.hpp"

namespace qv {

namespace {

// The limit counts both catalogs together: 30 matching saved songs leave room for 20 hymns, and a
// blank query over 50 or more saved songs shows no hymn.
constexpr std::size_t MAX_SEARCH_RESULTS = 50;

// `song` points into the vector that `catalog` shares, so the two must travel together. When the
// cache moves on to a newer catalog, the pointer stays valid for as long as this struct lives.
struct FoundSong {
    std::shared_ptr<SongCatalog const> catalog;  // keeps `song` alive
    Song const* song = nullptr;
};

// The saved songs first, then the hymns; a library that cannot be read finds nothing.
std::optional<FoundSong> find_song(SnapshotSources& sources, std::string const& id) {
    // Both catalogs are obtained before the first one is searched. The order of the list decides a
    // duplicate: an id present in both gives the saved song.
    for (auto catalog : {saved_song_catalog(sources), hymn_catalog(sources)}) {
        auto const& songs = *catalog->songs;
        auto it = std::find_if(songs.begin(), songs.end(), [&](Song const& song) { return song.id == id; });
        // Moving the shared pointer leaves the songs where they are, so the address taken from
        // `it` stays good.
        if (it != songs.end()) return FoundSong{std::move(catalog), &*it};
    }
    return std::nullopt;
}

// The value is the answer's own Json, so changing its paths leaves the kept catalogs as they are.
Result<Json> sanitized(Json value) {
    sanitize_snapshot_paths(value);
    return value;
}

enum class SongTarget { Staged, Live };

// The common body of staging and going live. The payload, song, section and output checks all come
// before the display is touched, so a command they refuse changes nothing on either output.
Result<RemoteAnswer> put_song_section(DispatchContext& context, RemoteCommand const& command,
                                      SongTarget target) {
    auto payload = json::from_value<RemoteSongControl>(command.payload);
    if (!payload) return RemoteAnswer::failure(remote_errors::missing_song_payload());
    auto found = find_song(context.sources, payload->song_id);
    if (!found) return RemoteAnswer::failure(remote_errors::song_failed(remote_errors::SONG_NOT_FOUND));
    auto const& song = *found->song;
    auto order = song_play_order(song);
    if (order.empty())
        return RemoteAnswer::failure(remote_errors::song_failed(remote_errors::SONG_HAS_NO_SECTIONS));
    // An index past the end is refused: showing the first section instead would put
    // the wrong words on air.
    std::uint64_t const index = payload->section_index.value_or(0);
    // The index counts places in the play order, not in the stored sections. With five places, 0
    // to 4 pass and 5 is refused; a command without an index takes place 0.
    if (index >= order.size())
        return RemoteAnswer::failure(remote_errors::song_failed(remote_errors::SECTION_INDEX_OUT_OF_RANGE));
    auto const& section = *order[index];
    // The slide copies its text and looks, so it does not depend on the catalog afterwards. The
    // position is zero-based: the third of five places has slide_index 2 and total_slides 5. Of
    // the looks, only the style can be overridden by the command; fonts, colours and template come
    // from the song.
    SongSlideData slide{.song_id = song.id,
                        .title = song.title,
                        .author = song.author,
                        .section_label = section.label,
                        .section_id = section.id,
                        .lines = section.lines,
                        .slide_index = static_cast<std::uint32_t>(index),
                        .total_slides = static_cast<std::uint32_t>(order.size()),
                        .line_start = 0,
                        .style = payload->style ? payload->style : song.style,
                        .font = song.font,
                        .font_size = song.font_size,
                        .font_weight = song.font_weight,
                        .color = song.color,
                        .background = song.background,
                        .lt_template_id = song.lt_template_id};
    // Both must be present even for staging, which uses the state alone, so the two targets are
    // refused under the same conditions.
    auto state = context.sources.display_state();
    auto outputs = context.sources.output_publisher();
    if (!state || !outputs) return RemoteAnswer::failure(remote_errors::not_implemented());
    DisplayItem item(std::move(slide));
    if (target == SongTarget::Staged) {
        stage_item_locked(*state, item, context.source_device);
    } else {
        // The console's take: a lower-third page shows its lyrics, the logo goes when due.
        SnapshotTakeSources take_sources(context.sources);
        auto taken = take_item(*state, *outputs, take_sources, TakeOptions{}, item, context.source_device);
        if (!taken)
            return RemoteAnswer::failure(remote_errors::song_failed(std::move(taken.error().message)));
    }
    return RemoteAnswer::no_result();
}

}  // namespace

// Matches by plain substring in the catalog's search text, so a query may run across the end of
// one line into the next. The results keep catalog order, saved songs before hymns, with no
// ranking by how well they match.
Result<RemoteAnswer> handle_songs_search(DispatchContext& context, RemoteCommand const& command) {
    auto payload = json::from_value<RemoteSongSearch>(command.payload);
    if (!payload) return RemoteAnswer::failure(remote_errors::missing_song_query());
    // `found` holds plain pointers into these catalogs, so the vector must stay alive until the
    // summaries have been turned into Json.
    std::vector<std::shared_ptr<SongCatalog const>> catalogs{saved_song_catalog(context.sources)};
    if (payload->include_hymns) catalogs.push_back(hymn_catalog(context.sources));

    // The query keeps its surrounding spaces for the match: " grace " finds the word only.
    auto const query = scripture::to_lower(payload->query);
    // Only this test uses the trimmed text. A query of nothing but white space lists songs from
    // the start instead of being searched for literally.
    bool const blank = scripture::trim_white_space(query).empty();
    std::vector<SongSummary const*> found;
    for (auto const& catalog : catalogs) {
        // One index serves both vectors: search_texts[at] belongs to summaries[at].
        for (std::size_t at = 0; at < catalog->summaries.size() && found.size() < MAX_SEARCH_RESULTS; ++at) {
            if (blank || catalog->search_texts[at].find(query) != std::string::npos)
                found.push_back(&catalog->summaries[at]);
        }
    }
    Json results = Json::array();
    for (auto const* summary : found) results.push_back(json::to_value(*summary));
    return RemoteAnswer::with_result(TRY(sanitized(std::move(results))));
}

// Flattens the sections into one list with an entry per line, so a section of four lines gives
// four entries with the same label. A song with an empty play order gives an empty list here,
// where staging it is refused.
Result<RemoteAnswer> handle_song_lines(DispatchContext& context, RemoteCommand const& command) {
    auto payload = json::from_value<RemoteSongLinesRequest>(command.payload);
    if (!payload) return RemoteAnswer::failure(remote_errors::missing_song_id());
    auto found = find_song(context.sources, payload->song_id);
    if (!found) return RemoteAnswer::failure(remote_errors::song_not_found());
    // Read once before the loop, so one answer cannot mix labelled and unlabelled lines if the
    // setting changes meanwhile.
    bool const labelled = context.sources.settings().show_song_section_labels;
    Json lines = Json::array();
    for (auto const* section : song_play_order(*found->song)) {
        for (auto const& line : section->lines)
            lines.push_back(json::to_value(
                RemoteSongLine{.section_label = labelled ? section->label : std::string(), .text = line}));
    }
    return RemoteAnswer::with_result(TRY(sanitized(std::move(lines))));
}

Result<RemoteAnswer> handle_song_stage(DispatchContext& context, RemoteCommand const& command) {
    return put_song_section(context, command, SongTarget::Staged);
}

Result<RemoteAnswer> handle_song_go_live(DispatchContext& context, RemoteCommand const& command) {
    return put_song_section(context, command, SongTarget::Live);
}

// Works on its own copy of the service, so the sanitized items replace the originals in the answer
// alone.
Result<RemoteAnswer> handle_service_list(DispatchContext& context, RemoteCommand const&) {
    auto service = context.sources.active_service();
    Json entries = Json::array();
    for (auto& entry : service.entries) {
        entry.item = sanitize_display_item_paths(entry.item);
        entries.push_back(json::to_value(entry));
    }
    // Without a summary the key is still written, with null, and the entries are sent either way.
    return RemoteAnswer::with_result(
        Json{{"active_service", service.summary ? json::to_value(*service.summary) : Json(nullptr)},
             {"entries", std::move(entries)}});
}

}  // namespace qv
