// Payload records and emitters of the output events.
#include "output/output_events.hpp"

#include "events/event_bus.hpp"
#include "events/event_names.hpp"

namespace qv {

// The table is a function-local static: it is built on the first call, under the language's
// guarantee for concurrent callers, and later calls return the same object. The strings are the
// keys in the JSON, so renaming one changes what receivers see.
json::TypeOps const& json_ops(json::Tag<RemoteChange>) {
    static json::TypeOps const ops = json::record<RemoteChange>(
        "RemoteChange", {
                            json::field("kind", &RemoteChange::kind),
                            json::field("payload", &RemoteChange::payload),
                            json::field("source", &RemoteChange::source).none_by_default().omit_when_none(),
                        });
    return ops;
}

// The one field is not marked for omission, unlike `source` in RemoteChange, so a cleared stage is
// still announced with its key present.
json::TypeOps const& json_ops(json::Tag<StagedChange>) {
    static json::TypeOps const ops =
        json::record<StagedChange>("StagedChange", {
                                                       json::field("staged_item", &StagedChange::staged_item),
                                                   });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LiveChange>) {
    static json::TypeOps const ops =
        json::record<LiveChange>("LiveChange", {
                                                   json::field("live_item", &LiveChange::live_item),
                                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<LowerThirdChange>) {
    static json::TypeOps const ops = json::record<LowerThirdChange>(
        "LowerThirdChange", {
                                json::field("lower_third", &LowerThirdChange::lower_third),
                            });
    return ops;
}

// Takes no optional fields: a hidden output with no overflow cameras is described by false and an
// empty list.
json::TypeOps const& json_ops(json::Tag<OutputChange>) {
    static json::TypeOps const ops = json::record<OutputChange>(
        "OutputChange", {
                            json::field("output_visible", &OutputChange::output_visible),
                            json::field("overflow_camera_ids", &OutputChange::overflow_camera_ids),
                        });
    return ops;
}

namespace {

// Maps a null pointer to none, which lets the publishers pass "nothing staged" or "nothing live"
// straight through. A present item is sanitized into a new value, so the caller's item keeps its
// own paths.
std::optional<DisplayItem> for_devices(DisplayItem const* item) {
    if (item == nullptr) return std::nullopt;
    return sanitize_display_item_paths(*item);
}

// Wraps a finished payload in the shared envelope. The remote publications of this file go through
// here, and `kind` is what tells them apart once they are on the one event name.
void publish(char const* kind, Json payload, SourceDevice const& source) {
    emit_internal(
        events::REMOTE_PUBLISH,
        json::to_value(RemoteChange{.kind = kind, .payload = std::move(payload), .source = source}));
}

}  // namespace

// Sends the item with its paths as they are; the rewrite in for_devices is applied only to what
// goes to remote devices.
void emit_item_staged(DisplayItem const* item) {
    std::optional<DisplayItem> payload;
    if (item != nullptr) payload = item->clone();
    emit_record(events::ITEM_STAGED, payload);
}

void emit_output_config_changed(std::vector<OutputConfig> const& configs) {
    emit_record(events::OUTPUT_CONFIG_CHANGED, without_stream_keys(configs));
}

void publish_staged_changed(DisplayItem const* staged, SourceDevice const& source) {
    publish(remote_kinds::STAGED_CHANGED, json::to_value(StagedChange{for_devices(staged)}), source);
}

void publish_live_changed(DisplayItem const* live, SourceDevice const& source) {
    publish(remote_kinds::LIVE_CHANGED, json::to_value(LiveChange{for_devices(live)}), source);
}

// Clearing is a change to none, so receivers handle one kind for both cases.
void publish_lower_third_cleared(SourceDevice const& source) {
    publish_lower_third_changed(std::nullopt, source);
}

void publish_lower_third_changed(std::optional<Json> const& lower_third, SourceDevice const& source) {
    publish(remote_kinds::LOWER_THIRD_CHANGED, json::to_value(LowerThirdChange{lower_third}), source);
}

// No source is accepted from the caller: the envelope is built with none, and its `source` key is
// therefore left out.
void publish_output_change(OutputChange const& change) {
    publish(remote_kinds::OUTPUT_CHANGED, json::to_value(change), std::nullopt);
}

}  // namespace qv
