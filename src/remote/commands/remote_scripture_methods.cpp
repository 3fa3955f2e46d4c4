// The scripture methods: the six readers of the Bible library, and the seven changing
// methods, which put a verse on the staged or live output through the console's own
// display cores (the device as source) or append it to the active service. Each answers
// a payload that does not read with its own fixed sentence, never the reader's.
#include <algorithm>

#include "base/uuid.hpp"
#include "events/event_bus.hpp"
#include "events/event_names.hpp"
#include "output/display_operations.hpp"
#include "output/step.hpp"
#include "remote/commands/remote_dispatcher.hpp"
#include "remote/commands/remote_snapshot.hpp"
#include "remote/commands/remote_take_sources.hpp"
#include "remote/mod/remote_event.hpp"
#include "remote/mod/remote_hub.hpp"
#include "remote/mod/remote_payloads.hpp"
#include "scripture/bible_store.hpp"
#include "scripture/remote_verses.hpp"
#include "scripture/scripture_errors.hpp"
#include "scripture/verse_search.hpp"

namespace qv {

namespace {

template <class T>
std::optional<T> read_payload(Json const& payload) {
    auto record = json::from_value<T>(payload);
    if (!record) return std::nullopt;
    return std::move(*record);
}

// Loose keys: a key that is absent or not a string, or a payload that is not an
// object, reads as the empty string.
std::string loose_string(Json const& payload, char const* key) {
    if (!payload.is_object()) return {};
    auto found = payload.find(key);
    if (found == payload.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

// A signed 64-bit integer taken as its low 32 bits; anything else reads as 0.
std::uint32_t loose_chapter(Json const& payload) {
    if (!payload.is_object()) return 0;
    auto found = payload.find("chapter");
    if (found == payload.end()) return 0;
    if (found->is_number_unsigned()) return static_cast<std::uint32_t>(found->get<std::uint64_t>());
    if (found->is_number_integer()) return static_cast<std::uint32_t>(found->get<std::int64_t>());
    return 0;
}

// The store takes signed numbers; a number past its range names no stored row.
std::int32_t store_number(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Sources without a Bible store or a display behind them (a program that has none)
// answer as a method that is not available.
RemoteAnswer scripture_unavailable() { return RemoteAnswer::failure(remote_errors::not_implemented()); }

// A store failure as the phone reads it. Without a Bible database every query fails on the
// missing table; the phone is told what the console says instead of SQLite's words.
std::string store_failure(BibleStore const& store, Error error) {
    if (store.db_path().empty()) return scripture::errors::bible_db_missing_notice();
    return std::move(error.message);
}

struct DisplayTargets {
    std::shared_ptr<DisplayState> state;
    std::shared_ptr<OutputChangePublisher const> outputs;
};

// The verse the reference names, as a display item carrying the stored title.
Result<DisplayItem> resolve_verse_item(DispatchContext& context, RemoteVerseRef const& ref) {
    auto store = context.sources.bible_store();
    if (!store) return Error::internal(remote_errors::not_implemented().message);
    auto fetched =
        store->fetch_verse(ref.book, store_number(ref.chapter), store_number(ref.verse), ref.version);
    if (!fetched) return Error::not_found(store_failure(*store, std::move(fetched.error())));
    auto verse = std::move(*fetched);
    if (!verse)
        return Error::not_found(
            remote_errors::verse_not_found(ref.book, ref.chapter, ref.verse, ref.version));
    return DisplayItem(std::move(*verse));
}

enum class ScriptureTarget { Staged, Live };

Result<RemoteAnswer> put_item(DispatchContext& context, DisplayItem const& item, ScriptureTarget target) {
    DisplayTargets display{context.sources.display_state(), context.sources.output_publisher()};
    if (!display.state || !display.outputs) return scripture_unavailable();
    if (target == ScriptureTarget::Staged) {
        stage_item_locked(*display.state, item, context.source_device);
        return RemoteAnswer::no_result();
    }
    // The console's take: the verse split when it is long, the next one staged.
    SnapshotTakeSources take_sources(context.sources);
    auto taken =
        take_item(*display.state, *display.outputs, take_sources, TakeOptions{}, item, context.source_device);
    if (!taken) return RemoteAnswer::failure(remote_errors::go_live_failed(std::move(taken.error().message)));
    return RemoteAnswer::no_result();
}

Result<RemoteAnswer> verse_to(DispatchContext& context, RemoteCommand const& command,
                              ScriptureTarget target) {
    auto refuse = [&](std::string message) {
        return RemoteAnswer::failure(target == ScriptureTarget::Staged
                                         ? remote_errors::stage_failed(std::move(message))
                                         : remote_errors::go_live_failed(std::move(message)));
    };
    auto ref = read_payload<RemoteVerseRef>(command.payload);
    if (!ref) return refuse(remote_errors::MISSING_VERSE_REFERENCE);
    auto item = resolve_verse_item(context, *ref);
    if (!item) return refuse(std::move(item.error().message));
    return put_item(context, *item, target);
}

// The verse after or before the one the phone names, by the rule the console steps by.
Result<RemoteAnswer> step_to(DispatchContext& context, RemoteCommand const& command, Step step,
                             ScriptureTarget target) {
    auto ref = read_payload<RemoteVerseRef>(command.payload);
    if (!ref) return RemoteAnswer::failure(remote_errors::no_next_verse());
    if (!context.sources.bible_store()) return scripture_unavailable();
    Verse const from{.book = ref->book,
                     .chapter = store_number(ref->chapter),
                     .verse = store_number(ref->verse),
                     .version = ref->version};
    SnapshotTakeSources take_sources(context.sources);
    auto found = adjacent_verse(from, step, take_sources);
    if (!found) return RemoteAnswer::failure(remote_errors::no_next_verse());
    return put_item(context, DisplayItem(std::move(*found)), target);
}

template <class T>
RemoteAnswer answer_list(BibleStore const& store, Result<std::vector<T>> listed) {
    if (!listed)
        return RemoteAnswer::failure(remote_errors::command_failed(store_failure(store, listed.error())));
    return RemoteAnswer::with_result(json::to_value(*listed));
}

}  // namespace

Result<RemoteAnswer> handle_bible_versions(DispatchContext& context, RemoteCommand const&) {
    auto versions = context.sources.bible_versions();
    auto const disabled = context.sources.settings().disabled_bible_versions;
    std::erase_if(versions, [&](std::string const& version) {
        return std::find(disabled.begin(), disabled.end(), version) != disabled.end();
    });
    return RemoteAnswer::with_result(json::to_value(versions));
}

Result<RemoteAnswer> handle_bible_books(DispatchContext& context, RemoteCommand const& command) {
    auto store = context.sources.bible_store();
    if (!store) return scripture_unavailable();
    return answer_list(*store, store->list_books(loose_string(command.payload, "version")));
}

Result<RemoteAnswer> handle_bible_chapters(DispatchContext& context, RemoteCommand const& command) {
    auto store = context.sources.bible_store();
    if (!store) return scripture_unavailable();
    return answer_list(*store, store->list_chapters(loose_string(command.payload, "book"),
                                                    loose_string(command.payload, "version")));
}

Result<RemoteAnswer> handle_bible_verse_numbers(DispatchContext& context, RemoteCommand const& command) {
    auto store = context.sources.bible_store();
    if (!store) return scripture_unavailable();
    return answer_list(*store, store->list_verse_numbers(loose_string(command.payload, "book"),
                                                         store_number(loose_chapter(command.payload)),
                                                         loose_string(command.payload, "version")));
}

Result<RemoteAnswer> handle_bible_chapter(DispatchContext& context, RemoteCommand const& command) {
    auto request = read_payload<RemoteBibleChapterRequest>(command.payload);
    if (!request) return RemoteAnswer::failure(remote_errors::missing_book_chapter_version());
    auto store = context.sources.bible_store();
    if (!store) return scripture_unavailable();
    auto verses = store->load_chapter(request->book, store_number(request->chapter), request->version);
    if (!verses)
        return RemoteAnswer::failure(remote_errors::command_failed(store_failure(*store, verses.error())));
    return RemoteAnswer::with_result(verses_to_values(*verses));
}

Result<RemoteAnswer> handle_bible_search(DispatchContext& context, RemoteCommand const& command) {
    auto request = read_payload<RemoteBibleSearch>(command.payload);
    if (!request) return RemoteAnswer::failure(remote_errors::missing_query_version());
    auto store = context.sources.bible_store();
    if (!store) return scripture_unavailable();
    auto found = search_verses(*store, request->query, request->version);
    if (!found)
        return RemoteAnswer::failure(remote_errors::command_failed(store_failure(*store, found.error())));
    return RemoteAnswer::with_result(
        Json{{"results", verses_to_values(found->results)}, {"method", found->method}});
}

Result<RemoteAnswer> handle_bible_stage(DispatchContext& context, RemoteCommand const& command) {
    return verse_to(context, command, ScriptureTarget::Staged);
}

Result<RemoteAnswer> handle_bible_go_live(DispatchContext& context, RemoteCommand const& command) {
    return verse_to(context, command, ScriptureTarget::Live);
}

Result<RemoteAnswer> handle_bible_stage_next(DispatchContext& context, RemoteCommand const& command) {
    return step_to(context, command, Step::Next, ScriptureTarget::Staged);
}

Result<RemoteAnswer> handle_bible_go_live_next(DispatchContext& context, RemoteCommand const& command) {
    return step_to(context, command, Step::Next, ScriptureTarget::Live);
}

Result<RemoteAnswer> handle_bible_stage_previous(DispatchContext& context, RemoteCommand const& command) {
    return step_to(context, command, Step::Previous, ScriptureTarget::Staged);
}

Result<RemoteAnswer> handle_bible_go_live_previous(DispatchContext& context, RemoteCommand const& command) {
    return step_to(context, command, Step::Previous, ScriptureTarget::Live);
}

Result<RemoteAnswer> handle_bible_add_to_service(DispatchContext& context, RemoteCommand const& command) {
    auto refuse = [](std::string message) {
        return RemoteAnswer::failure(remote_errors::add_to_service_failed(std::move(message)));
    };
    auto ref = read_payload<RemoteVerseRef>(command.payload);
    if (!ref) return refuse(remote_errors::MISSING_VERSE_REFERENCE);
    auto item = resolve_verse_item(context, *ref);
    if (!item) return refuse(std::move(item.error().message));
    auto id = try_new_uuid_v4();
    if (!id) return refuse(std::move(id.error().message));
    ScheduleEntry entry{std::move(*id), std::move(*item), std::nullopt};
    auto appended = context.sources.append_to_active_service(entry);
    if (!appended) return refuse(std::move(appended.error().message));
    // A console showing that service takes the entry into its plan, so its next save keeps it.
    emit_record(events::SCHEDULE_ENTRY_ADDED, ScheduleEntryAdded{std::move(*appended), std::move(entry)});
    // Read after the store, so every device sees the service as it now stands.
    auto service = context.sources.active_service();
    context.hub.publish_remote_change(
        RemoteEventKind::ScheduleChanged,
        json::to_value(ScheduleChangedPayload{std::move(service.summary), std::move(service.entries)}),
        context.source_device);
    return RemoteAnswer::no_result();
}

}  // namespace qv
