// The studio methods: list the custom presentations with their slide titles, and put
// one slide on the staged or live output through the console's display cores (the
// device as source). The titles are kept per deck until its stored text changes, so
// a second listing parses only what was saved in between.
#include <functional>
#include <string_view>

#include "output/display_operations.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_song_catalog.hpp"
#include "remote/commands/remote_take_sources.hpp"
#include "remote/mod/remote_payloads.hpp"
#include "remote/mod/remote_sanitize.hpp"
#include "store/presentation_store.hpp"

namespace qv {

namespace {

std::shared_ptr<std::vector<SlideTitle> const> titles_of(std::string_view text) {
    auto titles = std::make_shared<std::vector<SlideTitle>>();
    // A deck that no longer reads lists no slides.
    auto deck = json::from_text<CustomPresentation>(text);
    if (!deck) return titles;
    for (std::uint32_t index = 0; index < deck->slides.size(); ++index)
        titles->push_back({index, slide_title(deck->slides[index], index)});
    return titles;
}

// The titles of every listed deck, from the cache where its text is unchanged; the
// cache keeps only these decks afterwards.
std::vector<std::shared_ptr<std::vector<SlideTitle> const>> deck_titles(
    RemoteMethodCaches& caches, std::vector<ListedPresentation> const& decks) {
    using DeckTitles = RemoteMethodCaches::DeckTitles;
    std::map<std::string, DeckTitles> before;
    {
        std::lock_guard lock(caches.decks_mutex);
        before = caches.decks;
    }
    std::map<std::string, DeckTitles> after;
    std::vector<std::shared_ptr<std::vector<SlideTitle> const>> titles;
    titles.reserve(decks.size());
    for (auto const& deck : decks) {
        auto const hash = std::hash<std::string_view>{}(deck.text);
        auto kept = before.find(deck.summary.id);
        DeckTitles entry;
        if (kept != before.end() && kept->second.text_hash == hash &&
            kept->second.text_size == deck.text.size())
            entry = kept->second;
        else
            entry = {hash, deck.text.size(), titles_of(deck.text)};
        titles.push_back(entry.titles);
        after[deck.summary.id] = std::move(entry);
    }
    std::lock_guard lock(caches.decks_mutex);
    caches.decks = std::move(after);
    return titles;
}

enum class StudioTarget { Staged, Live };

Result<RemoteAnswer> put_slide(DispatchContext& context, RemoteCommand const& command, StudioTarget target) {
    auto payload = json::from_value<RemoteStudioSlidePayload>(command.payload);
    if (!payload) return RemoteAnswer::failure(remote_errors::missing_slide_payload());
    auto store = context.sources.media_store();
    if (!store) return RemoteAnswer::failure(remote_errors::not_implemented());
    auto deck = load_studio_presentation_core(store->db(), payload->presentation_id);
    if (!deck) return RemoteAnswer::failure(remote_errors::presentation_not_found(deck.error().message));
    if (payload->slide_index >= deck->slides.size())
        return RemoteAnswer::failure(remote_errors::slide_index_out_of_range(payload->slide_index));
    auto state = context.sources.display_state();
    auto outputs = context.sources.output_publisher();
    if (!state || !outputs) return RemoteAnswer::failure(remote_errors::not_implemented());
    DisplayItem item(deck_slide(*deck, payload->slide_index));
    if (target == StudioTarget::Staged) {
        stage_item_locked(*state, item, context.source_device);
        return RemoteAnswer::no_result();
    }
    // The console's take: the deck's next slide is staged behind it.
    SnapshotTakeSources take_sources(context.sources);
    auto taken = take_item(*state, *outputs, take_sources, TakeOptions{.keep_staged = true}, item,
                           context.source_device);
    if (!taken) return RemoteAnswer::failure(remote_errors::go_live_failed(std::move(taken.error().message)));
    return RemoteAnswer::no_result();
}

}  // namespace

Result<RemoteAnswer> handle_studio_list(DispatchContext& context, RemoteCommand const&) {
    Json listed = Json::array();
    auto store = context.sources.media_store();
    if (!store) return RemoteAnswer::with_result(std::move(listed));
    auto decks = list_studio_presentation_documents(store->db());
    if (!decks) return RemoteAnswer::with_result(std::move(listed));
    auto titles = deck_titles(context.sources.method_caches(), *decks);
    for (std::size_t at = 0; at < decks->size(); ++at) {
        auto const& summary = (*decks)[at].summary;
        listed.push_back(json::to_value(StudioDeckListing{.id = summary.id,
                                                          .name = summary.name,
                                                          .slide_count = summary.slide_count,
                                                          .slides = *titles[at]}));
    }
    sanitize_snapshot_paths(listed);
    return RemoteAnswer::with_result(std::move(listed));
}

Result<RemoteAnswer> handle_studio_stage(DispatchContext& context, RemoteCommand const& command) {
    return put_slide(context, command, StudioTarget::Staged);
}

Result<RemoteAnswer> handle_studio_go_live(DispatchContext& context, RemoteCommand const& command) {
    return put_slide(context, command, StudioTarget::Live);
}

}  // namespace qv
