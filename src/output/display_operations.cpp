// The display-state operations of the primary output.
#include "output/display_operations.hpp"

#include "events/event_names.hpp"
#include "model/display_events.hpp"
#include "model/scene_follow.hpp"
#include "output/live_verse.hpp"
#include "output/output_errors.hpp"

namespace qv {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Caller holds the operation lock.
void set_staged_item(DisplayState& state, DisplayItem const& item, SourceDevice const& source) {
    // Staging is one revision step of its own. When send_live_item_core stages and then takes the
    // item live, the counter moves at least twice, for example from 7 to 8 here and to 9 in
    // replace_live_with.
    state.bump_revision();
    state.set_staged(item.clone());
    emit_item_staged(&item);
    publish_staged_changed(&item, source);
}

// A lower third that belongs to a scene ends when anything but that scene goes live.
void release_scene_lower_third(DisplayState& state, DisplayItem const& new_live) {
    // A lower third without an owner was not shown over a scene, so it outlives any change of the
    // live item. With owner "a", the same scene "a" going live again keeps it, while scene "b" or
    // a verse removes it.
    auto owner = state.lower_third_owner();
    if (!owner) return;
    if (auto const* scene = std::get_if<SceneCompositionData>(&new_live); scene && scene->scene_id == *owner)
        return;
    // Replacing the live item has already moved the revision once, so a take that also ends a
    // lower third moves it twice, for example from 4 to 6. The live item event that follows reads
    // the counter afresh and carries 6.
    state.set_lower_third(std::nullopt, std::nullopt);
    state.bump_revision();
    emit_lower_third_update(Json(nullptr));
    publish_lower_third_cleared(std::nullopt);
}

// A null `item` announces that nothing is live. The revision is read at the moment of the call, so
// callers make every bump and store before they come here.
void announce_live_item(DisplayState& state, OutputChangePublisher const& outputs, DisplayItem const* item) {
    emit_live_item_update(events::LIVE_ITEM_UPDATE, item, state.revision(), /*stamped=*/true);
    outputs.publish_output_changed();
}

// The steps after a new live item was stored (commit and go live).
void after_new_live(DisplayState& state, OutputChangePublisher const& outputs, DisplayItem const& item,
                    SourceDevice const& source) {
    // Runs before the live announcement, so windows get the removal of the old scene's lower third
    // first and the live event carries the final revision.
    release_scene_lower_third(state, item);
    // Looks at the item that was stored, not the one that was sent in. The two differ when the
    // take was routed into the zones of a live scene.
    if (auto const* verse = std::get_if<Verse>(&item)) record_live_verse(*verse);
    announce_live_item(state, outputs, &item);
    publish_live_changed(&item, source);
}

// Caller holds the operation lock. `incoming` none: take the staged item.
std::optional<DisplayItem> take_live(DisplayState& state, OutputChangePublisher const& outputs,
                                     DisplayItem const* incoming, SourceDevice const& source) {
    // The lambda runs with the live mutex held, so the live item it routes into cannot change
    // before the result is stored. It must not call state.live(), because that mutex is not
    // recursive.
    auto next =
        state.replace_live_with([&](std::optional<DisplayItem> const& live) -> std::optional<DisplayItem> {
            std::optional<DisplayItem> candidate;
            if (incoming) {
                candidate = incoming->clone();
            } else {
                // Takes the staged mutex inside the live mutex. The slot is only copied, so the
                // item stays staged after it has gone live.
                candidate = state.staged_while_live_held();
            }
            // With nothing staged, replace_live_with neither stores nor bumps, and the check on
            // `next` below suppresses every event.
            if (!candidate) return std::nullopt;
            if (live) {
                // When the live item accepts the candidate into its zones, the combined item
                // becomes live. Otherwise the candidate replaces the live item whole.
                if (auto routed = route_into_scene_zones(*live, *candidate)) return routed;
            }
            return candidate;
        });
    // Called once the live mutex is free again, though still under the operation lock. The
    // output.changed publisher may read the live item itself, which would deadlock inside the
    // lambda.
    if (next) after_new_live(state, outputs, *next, source);
    return next;
}

}  // namespace

void stage_item_locked(DisplayState& state, DisplayItem const& item, SourceDevice const& source) {
    Lock lock(state.operation_lock());
    set_staged_item(state, item, source);
}

std::optional<DisplayItem> commit_staged_locked(DisplayState& state, OutputChangePublisher const& outputs,
                                                SourceDevice const& source) {
    Lock lock(state.operation_lock());
    return take_live(state, outputs, nullptr, source);
}

Result<DisplayItem> send_live_item_core(DisplayState& state, OutputChangePublisher const& outputs,
                                        DisplayItem const& item, SourceDevice const& source) {
    Lock lock(state.operation_lock());
    // Copied before staging overwrites the slot, since the failure branch needs the old item to
    // restore it.
    auto previous = state.staged();
    // Uses the helpers that expect the lock to be held. Calling stage_item_locked or
    // commit_staged_locked here would lock the same non-recursive mutex twice.
    set_staged_item(state, item, source);
    auto live = take_live(state, outputs, nullptr, source);
    if (!live) {
        // Cannot happen while the lock is held, but the staged slot is put back if it does.
        state.set_staged(previous);
        emit_item_staged(previous ? &*previous : nullptr);
        return Error::internal(output_errors::could_not_commit_staged_item());
    }
    return std::move(*live);
}

void go_live_item_core(DisplayState& state, OutputChangePublisher const& outputs, DisplayItem const& item,
                       SourceDevice const& source) {
    Lock lock(state.operation_lock());
    // The result can be dropped: a given item always yields a candidate, so this take never comes
    // back empty.
    take_live(state, outputs, &item, source);
}

void clear_live_core(DisplayState& state, OutputChangePublisher const& outputs, SourceDevice const& source) {
    Lock lock(state.operation_lock());
    state.bump_revision();
    state.set_live(std::nullopt);
    state.set_lower_third(std::nullopt, std::nullopt);
    clear_live_verse();
    emit_lower_third_update(Json(nullptr));
    publish_lower_third_cleared(source);
    announce_live_item(state, outputs, nullptr);
    // The staged item is not changed, only announced again. This local copy has to live until the
    // last call below, because `staged_item` points into it.
    auto staged = state.staged();
    DisplayItem const* staged_item = staged ? &*staged : nullptr;
    emit_item_staged(staged_item);
    publish_live_changed(nullptr, source);
    publish_staged_changed(staged_item, source);
}

void clear_staged_core(DisplayState& state) {
    Lock lock(state.operation_lock());
    state.bump_revision();
    state.set_staged(std::nullopt);
    emit_item_staged(nullptr);
    publish_staged_changed(nullptr, std::nullopt);
}

Result<void> clear_all_core(DisplayState& state, OutputChangePublisher const& outputs,
                            StoreEmptyProps const& store_empty_props, SourceDevice const& source) {
    Lock lock(state.operation_lock());
    // An empty function means there is nothing to store and is skipped, as calling it would throw.
    // An error returns here, before the revision or any member has moved.
    if (store_empty_props) TRY(store_empty_props());
    state.bump_revision();
    state.set_live(std::nullopt);
    state.set_staged(std::nullopt);
    state.set_lower_third(std::nullopt, std::nullopt);
    state.set_props({});
    clear_live_verse();
    announce_live_item(state, outputs, nullptr);
    emit_item_staged(nullptr);
    emit_lower_third_update(Json(nullptr));
    emit_props_update(events::PROPS_UPDATE, {});
    publish_live_changed(nullptr, source);
    publish_staged_changed(nullptr, source);
    publish_lower_third_cleared(source);
    return {};
}

namespace {

// The live timer's start changed under the lock (a live item of another kind is left
// alone, but the revision moves either way), announced when there is one.
template <class NewStart>
bool change_timer_start(DisplayState& state, OutputChangePublisher const& outputs, NewStart const& new_start,
                        SourceDevice const& source) {
    Lock lock(state.operation_lock());
    state.bump_revision();
    std::optional<DisplayItem> timer;
    {
        // This is a copy that is edited and then stored back. The operation lock keeps another
        // operation from replacing the live item between the read and the store, which would
        // otherwise be overwritten.
        auto live = state.live();
        if (live) {
            if (auto* data = std::get_if<TimerData>(&*live)) {
                data->started_at = new_start(data->started_at);
                // Copied before `live` is moved into the state, because the events below still
                // need the item.
                timer = live;
                state.set_live(std::move(live));
            }
        }
    }
    if (!timer) return false;
    emit_live_item_update(events::LIVE_ITEM_UPDATE, &*timer, state.revision());
    outputs.publish_output_changed();
    publish_live_changed(&*timer, source);
    return true;
}

}  // namespace

void update_timer_core(DisplayState& state, OutputChangePublisher const& outputs,
                       std::optional<std::uint64_t> started_at) {
    // The old start is ignored: a given value replaces it and none clears it. The result is
    // dropped, so a live item that is not a timer passes without an error.
    change_timer_start(
        state, outputs, [&](std::optional<std::uint64_t>) { return started_at; }, std::nullopt);
}

bool toggle_timer_core(DisplayState& state, OutputChangePublisher const& outputs, std::uint64_t now_millis,
                       SourceDevice const& source) {
    return change_timer_start(
        state, outputs,
        [&](std::optional<std::uint64_t> started) {
            // With a start of 5000 and now 9000 the first toggle gives none; another at 9500 gives
            // 9500. The time run before the stop is not carried over.
            return started ? std::nullopt : std::optional<std::uint64_t>(now_millis);
        },
        source);
}

void show_lower_third_core(DisplayState& state, LowerThirdData const& data, std::optional<Json> lt_template,
                           SourceDevice const& source) {
    Lock lock(state.operation_lock());
    state.bump_revision();
    Json shown = Json::object();
    shown["data"] = json::to_value(data);
    shown["template"] = lt_template ? std::move(*lt_template) : Json::object();
    // A lower third shown over a scene belongs to it and ends when the scene leaves.
    std::optional<std::string> owner;
    // Read under the operation lock, so the owner matches the item that is live when the lower
    // third is stored. Over anything but a scene composition the owner stays none, and
    // release_scene_lower_third will leave it alone.
    if (auto live = state.live()) {
        if (auto const* scene = std::get_if<SceneCompositionData>(&*live)) owner = scene->scene_id;
    }
    state.set_lower_third(shown, std::move(owner));
    emit_lower_third_update(shown);
    publish_lower_third_changed(shown, source);
}

void hide_lower_third_core(DisplayState& state, SourceDevice const& source) {
    Lock lock(state.operation_lock());
    state.bump_revision();
    // The owner goes together with the lower third. Left behind, it would make the next take
    // announce a removal a second time.
    state.set_lower_third(std::nullopt, std::nullopt);
    emit_lower_third_update(Json(nullptr));
    publish_lower_third_cleared(source);
}

}  // namespace qv
