// The operations that move items through the primary output's DisplayState: stage,
// commit, send live, go live, clear live, clear staged, clear all and the timer start
// update. Each takes the state's operation lock for the whole operation and emits its
// window events and remote publications, in a fixed order, before releasing it:
//
//   stage        rev+1; staged := item; "item-staged"; staged.changed
//   commit       nothing staged: nothing at all. Else rev+1; live := staged (or the live
//                scene with it in its zones); lower-third release; live verse;
//                "live-item-update"; output.changed; live.changed. Staged stays staged.
//   send live    stage + commit under one hold of the lock
//   go live      as commit with the given item; staged untouched
//   clear live   rev+1; live, lower third := none; "lower-third-update" null;
//                lower_third.changed; "live-item-update"; output.changed; "item-staged"
//                (current staged); live.changed; staged.changed
//   clear staged rev+1; staged := none; "item-staged" null; staged.changed
//   clear all    props stored empty first (failure: nothing changes); rev+1; everything
//                := none; "live-item-update"; output.changed; "item-staged" null;
//                "lower-third-update" null; "props-update" []; live.changed;
//                staged.changed; lower_third.changed
//   timer        rev+1; a live timer gets its new start (set, or toggled): "live-item-update";
//                output.changed; live.changed
//   show lower   rev+1; lower third := {"data", "template"}, owner := the live
//   third        composition's scene or none; "lower-third-update"; lower_third.changed
//   hide lower   rev+1; lower third, owner := none; "lower-third-update" null;
//   third        lower_third.changed
// Any thread; never called with the operation lock of the same state already held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/result.hpp"
#include "model/display_item.hpp"
#include "model/lower_third.hpp"
#include "output/display_state.hpp"
#include "output/output_events.hpp"

namespace qv {

// Publishes output.changed: whether the projection window is shown and which phone
// cameras the overflow window shows. Called while an operation lock is held.
class OutputChangePublisher {
public:
    virtual ~OutputChangePublisher() = default;
    virtual void publish_output_changed() const = 0;
};

// Stores the empty props list (clear all); its failure ends clear all before any change.
using StoreEmptyProps = std::function<Result<void>()>;

void stage_item_locked(DisplayState& state, DisplayItem const& item, SourceDevice const& source);

std::optional<DisplayItem> commit_staged_locked(DisplayState& state, OutputChangePublisher const& outputs,
                                                SourceDevice const& source);

Result<DisplayItem> send_live_item_core(DisplayState& state, OutputChangePublisher const& outputs,
                                        DisplayItem const& item, SourceDevice const& source);

void go_live_item_core(DisplayState& state, OutputChangePublisher const& outputs, DisplayItem const& item,
                       SourceDevice const& source);

void clear_live_core(DisplayState& state, OutputChangePublisher const& outputs, SourceDevice const& source);

void clear_staged_core(DisplayState& state);

Result<void> clear_all_core(DisplayState& state, OutputChangePublisher const& outputs,
                            StoreEmptyProps const& store_empty_props, SourceDevice const& source);

void update_timer_core(DisplayState& state, OutputChangePublisher const& outputs,
                       std::optional<std::uint64_t> started_at);

// A running live timer stops (its start cleared); a stopped one starts again from
// `now_millis`. False, and nothing announced, when the live item is not a timer.
bool toggle_timer_core(DisplayState& state, OutputChangePublisher const& outputs, std::uint64_t now_millis,
                       SourceDevice const& source);

// `lt_template` none (a remote caller without one) shows an empty template object.
void show_lower_third_core(DisplayState& state, LowerThirdData const& data, std::optional<Json> lt_template,
                           SourceDevice const& source);

void hide_lower_third_core(DisplayState& state, SourceDevice const& source);

}  // namespace qv
