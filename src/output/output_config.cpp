// Key tables of the output records, the built-in outputs and the list checks.
#include "output/output_config.hpp"

#include <set>

#include "output/output_errors.hpp"
#include "output/rtmp_destination_rule.hpp"

namespace qv {

// Each json_ops function builds its table once, on first use, in a local static. The language
// makes that initialisation thread-safe, and the returned reference stays valid until the program
// ends.
json::TypeOps const& json_ops(json::Tag<OutputKind>) {
    static json::TypeOps const ops =
        json::unit_enum<OutputKind>("OutputKind", {
                                                      {OutputKind::Window, "window", "Window"},
                                                      {OutputKind::Recorder, "recorder", "Recorder"},
                                                      {OutputKind::Streamer, "streamer", "Streamer"},
                                                  });
    return ops;
}

// A source without data has an empty key table; the "type" key that tells it apart belongs to the
// enclosing OutputSource.
json::TypeOps const& json_ops(json::Tag<LiveSource>) {
    static json::TypeOps const ops = json::record<LiveSource>("LiveSource", {});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<StagedSource>) {
    static json::TypeOps const ops = json::record<StagedSource>("StagedSource", {});
    return ops;
}

// With the tag beside its own key, a scene source has the form {"type": "scene", "scene_id":
// "..."}.
json::TypeOps const& json_ops(json::Tag<SceneSource>) {
    static json::TypeOps const ops =
        json::record<SceneSource>("SceneSource", {
                                                     json::field("scene_id", &SceneSource::scene_id),
                                                 });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<ItemSource>) {
    static json::TypeOps const ops =
        json::record<ItemSource>("ItemSource", {
                                                   json::field("item", &ItemSource::item),
                                               });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<BlankSource>) {
    static json::TypeOps const ops = json::record<BlankSource>("BlankSource", {});
    return ops;
}

// The pairs name no C++ type, so their order has to follow the alternatives of
// OutputSourceVariant. A new source kind goes at the same position in both lists.
json::TypeOps const& json_ops(json::Tag<OutputSource>) {
    static json::TypeOps const ops = json::internal_enum<OutputSource>(
        "OutputSource", "type",
        {{"live", "Live"}, {"staged", "Staged"}, {"scene", "Scene"}, {"item", "Item"}, {"blank", "Blank"}});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<OutputGeometry>) {
    static json::TypeOps const ops =
        json::record<OutputGeometry>("OutputGeometry", {
                                                           json::field("width", &OutputGeometry::width),
                                                           json::field("height", &OutputGeometry::height),
                                                       });
    return ops;
}

// Every member is an override, so a missing key is read as none, and none is left out again on
// writing. Blanked therefore has three states: true, false and no override.
json::TypeOps const& json_ops(json::Tag<OutputPresentation>) {
    static json::TypeOps const ops = json::record<OutputPresentation>(
        "OutputPresentation",
        {
            json::field("theme", &OutputPresentation::theme).none_by_default().omit_when_none(),
            json::field("reference_output_height", &OutputPresentation::reference_output_height)
                .none_by_default()
                .omit_when_none(),
            json::field("background", &OutputPresentation::background).none_by_default().omit_when_none(),
            json::field("blanked", &OutputPresentation::blanked).none_by_default().omit_when_none(),
        });
    return ops;
}

// The three keys have no fallback in this table, although the struct's members start as true.
json::TypeOps const& json_ops(json::Tag<OutputOverlays>) {
    static json::TypeOps const ops = json::record<OutputOverlays>(
        "OutputOverlays", {
                              json::field("props", &OutputOverlays::props),
                              json::field("lower_third", &OutputOverlays::lower_third),
                              json::field("logo", &OutputOverlays::logo),
                          });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<OutputRecording>) {
    static json::TypeOps const ops = json::record<OutputRecording>(
        "OutputRecording",
        {
            json::field("format", &OutputRecording::format),
            json::field("directory", &OutputRecording::directory).none_by_default().omit_when_none(),
        });
    return ops;
}

// The key is optional and vanishes from the JSON when none. That lets a list stripped by
// without_stream_keys come back with the key absent, which keep_stream_keys tells apart from an
// empty one.
json::TypeOps const& json_ops(json::Tag<OutputStreaming>) {
    static json::TypeOps const ops = json::record<OutputStreaming>(
        "OutputStreaming",
        {
            json::field("mode", &OutputStreaming::mode),
            json::field("url", &OutputStreaming::url),
            json::field("stream_key", &OutputStreaming::stream_key).none_by_default().omit_when_none(),
        });
    return ops;
}

// A record without platform or mode gets empty text, and one without enabled or audio gets true.
// An empty mode matters later: check_output_configs treats everything but "ndi" as an RTMP
// destination.
json::TypeOps const& json_ops(json::Tag<StreamDestination>) {
    static json::TypeOps const ops = json::record<StreamDestination>(
        "StreamDestination",
        {
            json::field("id", &StreamDestination::id),
            json::field("label", &StreamDestination::label),
            json::field("platform", &StreamDestination::platform).or_default(std::string()),
            json::field("mode", &StreamDestination::mode).or_default(std::string()),
            json::field("url", &StreamDestination::url),
            json::field("stream_key", &StreamDestination::stream_key).none_by_default().omit_when_none(),
            json::field("enabled", &StreamDestination::enabled).or_default(true),
            json::field("audio", &StreamDestination::audio).or_default(true),
        });
    return ops;
}

// A record without program_bus lands on the primary bus, so it gets no independent bus from
// OutputBusRegistry::sync. Unlike the other optional members, presentation is not marked to be
// omitted when none.
json::TypeOps const& json_ops(json::Tag<OutputConfig>) {
    static json::TypeOps const ops = json::record<OutputConfig>(
        "OutputConfig",
        {
            json::field("id", &OutputConfig::id),
            json::field("kind", &OutputConfig::kind),
            json::field("label", &OutputConfig::label),
            json::field("enabled", &OutputConfig::enabled),
            json::field("visible", &OutputConfig::visible),
            json::field("source", &OutputConfig::source),
            json::field("program_bus", &OutputConfig::program_bus).or_default(std::string(PRIMARY_BUS)),
            json::field("monitor_name", &OutputConfig::monitor_name).none_by_default().omit_when_none(),
            json::field("geometry", &OutputConfig::geometry),
            json::field("capture_fps", &OutputConfig::capture_fps).none_by_default().omit_when_none(),
            json::field("presentation", &OutputConfig::presentation).none_by_default(),
            json::field("overlays", &OutputConfig::overlays),
            json::field("window_label", &OutputConfig::window_label).none_by_default().omit_when_none(),
            json::field("recording", &OutputConfig::recording).none_by_default().omit_when_none(),
            json::field("streaming", &OutputConfig::streaming).none_by_default().omit_when_none(),
            json::field("stream_destinations", &OutputConfig::stream_destinations)
                .none_by_default()
                .omit_when_none(),
        });
    return ops;
}

// Only the three windows are enabled; the recorder and the streamer keep the struct's default of
// false, as visible does for all five. Those two also keep the primary bus and have no window
// label.
std::vector<OutputConfig> default_output_configs() {
    auto window = [](std::string id, std::string label, std::string bus, OutputGeometry geometry,
                     OutputOverlays overlays) {
        OutputConfig config;
        // Copied here because the same id also becomes the window label, where it is moved from at
        // the end.
        config.id = id;
        config.kind = OutputKind::Window;
        config.label = std::move(label);
        config.enabled = true;
        config.program_bus = std::move(bus);
        config.geometry = geometry;
        config.overlays = overlays;
        config.window_label = std::move(id);
        return config;
    };
    std::vector<OutputConfig> configs;
    configs.push_back(window("output", "Projection", PRIMARY_BUS, {1920, 1080}, {true, true, true}));
    configs.push_back(window("stage", "Stage Monitor", PRIMARY_BUS, {1280, 720}, {false, true, false}));
    // The one built-in output with a bus of its own, so syncing the defaults creates exactly one
    // independent bus, "aux-overflow".
    configs.push_back(window("overflow", "Overflow", "aux-overflow", {1920, 1080}, {true, true, true}));

    OutputConfig recorder;
    recorder.id = "record-main";
    recorder.kind = OutputKind::Recorder;
    recorder.label = "Record Program";
    recorder.geometry = {1920, 1080};
    recorder.capture_fps = 30;
    recorder.recording = OutputRecording{.format = "webm", .directory = std::nullopt};
    configs.push_back(std::move(recorder));

    OutputConfig streamer;
    streamer.id = "stream-main";
    streamer.kind = OutputKind::Streamer;
    streamer.label = "Stream Program";
    streamer.geometry = {1920, 1080};
    streamer.capture_fps = 30;
    // The empty URL is a placeholder until the operator enters one; the output starts disabled.
    streamer.streaming = OutputStreaming{.mode = "whip", .url = "", .stream_key = std::nullopt};
    configs.push_back(std::move(streamer));
    return configs;
}

namespace {

// The checks that both readers share. The count comes first, so an overlong list is refused
// without walking its items. Only item sources embed a display item, so only they need the bounds
// check.
Result<void> check_items(std::vector<OutputConfig> const& configs) {
    if (configs.size() > MAX_OUTPUTS)
        return Error::invalid(output_errors::too_many_outputs(configs.size(), MAX_OUTPUTS));
    for (auto const& config : configs) {
        if (auto const* source = std::get_if<ItemSource>(&config.source)) {
            TRY(check_display_item_bounds(source->item));
        }
    }
    return {};
}

}  // namespace

Result<std::vector<OutputConfig>> read_output_configs(Json const& value) {
    // Counted before any record is read, so a huge list costs nothing more.
    if (value.is_array() && value.size() > MAX_OUTPUTS)
        return Error::invalid(output_errors::too_many_outputs(value.size(), MAX_OUTPUTS));
    auto configs = TRY(json::from_value<std::vector<OutputConfig>>(value));
    // Repeats the count, which has already passed here, and adds the bounds of embedded items.
    TRY(check_items(configs));
    return configs;
}

// With text the number of entries is known only after parsing, so the count limit applies to the
// finished list.
Result<std::vector<OutputConfig>> read_output_configs_text(std::string_view text) {
    auto configs = TRY(json::from_text<std::vector<OutputConfig>>(text));
    TRY(check_items(configs));
    return configs;
}

// Stops at the first refusal, in list order. Within one output the id is checked first, then its
// stream destinations, then its window label.
Result<void> check_output_configs(std::vector<OutputConfig> const& configs) {
    std::set<std::string, std::less<>> ids;
    std::set<std::string, std::less<>> labels;
    for (auto const& config : configs) {
        // insert reports false when the value was already in the set, so one call both tests and
        // records the id.
        if (!ids.insert(config.id).second)
            return Error::invalid(output_errors::duplicate_output_id(config.id));
        // A key the media engine could not carry is refused now, with its sentence, rather
        // than when the operator goes live.
        if (config.stream_destinations) {
            for (auto const& destination : *config.stream_destinations) {
                // An NDI destination is not reached over RTMP, so the RTMP rule does not apply.
                // Disabled destinations are still checked.
                if (destination.mode == "ndi") continue;
                // A view into the destination's own key, without copying the credential. It stays
                // empty when there is no key, so the rule can tell a missing key from an empty
                // one.
                std::optional<std::string_view> key;
                if (destination.stream_key) key = *destination.stream_key;
                TRY(check_rtmp_destination(destination.label, destination.url, key));
            }
        }
        // Recorders and streamers normally have no window, and any number of outputs may go
        // without a label. The two label rules below concern only outputs that have one.
        if (!config.window_label) continue;
        if (*config.window_label == CONSOLE_WINDOW_LABEL) {
            return Error::invalid(output_errors::console_window_named(config.id));
        }
        if (!labels.insert(*config.window_label).second) {
            return Error::invalid(output_errors::duplicate_window_label(*config.window_label));
        }
    }
    return {};
}

// Works on its own copy, so the caller's list keeps its keys. Keys live in two places, the single
// streaming record and the destinations, and a further place would have to be cleared here as
// well.
std::vector<OutputConfig> without_stream_keys(std::vector<OutputConfig> configs) {
    for (auto& config : configs) {
        if (config.streaming) config.streaming->stream_key.reset();
        if (config.stream_destinations) {
            for (auto& destination : *config.stream_destinations) destination.stream_key.reset();
        }
    }
    return configs;
}

// With "k1" stored, an absent incoming key becomes "k1", an incoming "k2" stays "k2", and an
// incoming empty key ends up as none.
std::vector<OutputConfig> keep_stream_keys(std::vector<OutputConfig> incoming,
                                           std::vector<OutputConfig> const& current) {
    for (auto& config : incoming) {
        OutputConfig const* old = nullptr;
        for (auto const& candidate : current) {
            if (candidate.id == config.id) {
                old = &candidate;
                break;
            }
        }
        // An output that is new to the list has no earlier record to take keys from.
        if (old == nullptr) continue;
        // Only an absent key is filled. An empty one counts as given, so the stored key does not
        // overwrite it.
        if (config.streaming && !config.streaming->stream_key && old->streaming) {
            config.streaming->stream_key = old->streaming->stream_key;
        }
        // Must come after the filling step. If the empty key were reset first, it would look
        // absent and the stored key would return, so the operator could never remove it.
        if (config.streaming && config.streaming->stream_key && config.streaming->stream_key->empty()) {
            config.streaming->stream_key.reset();
        }
        if (!config.stream_destinations) continue;
        for (auto& destination : *config.stream_destinations) {
            if (!destination.stream_key && old->stream_destinations) {
                for (auto const& previous : *old->stream_destinations) {
                    // Destinations are matched by id, not by position, so reordering or
                    // relabelling them keeps each key with its destination. Changing the id loses
                    // the stored key.
                    if (previous.id == destination.id) {
                        destination.stream_key = previous.stream_key;
                        break;
                    }
                }
            }
            // The same order as above, fill and then clear, for the same reason.
            if (destination.stream_key && destination.stream_key->empty()) destination.stream_key.reset();
        }
    }
    return incoming;
}

}  // namespace qv
