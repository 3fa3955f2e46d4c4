// OutputConfig: one output (an audience window, a recorder or a streamer) with the
// records it holds, in the JSON forms of outputs.json, the outputs_list answer and the
// "output-config-changed" payload. Plain values: a copy shares nothing. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "json/record.hpp"
#include "model/background_setting.hpp"
#include "model/display_item.hpp"

namespace qv {

enum class OutputKind { Window, Recorder, Streamer };

struct LiveSource {
    bool operator==(LiveSource const&) const = default;
};
struct StagedSource {
    bool operator==(StagedSource const&) const = default;
};
struct SceneSource {
    std::string scene_id;
    bool operator==(SceneSource const&) const = default;
};
struct ItemSource {
    DisplayItem item;
    bool operator==(ItemSource const&) const = default;
};
struct BlankSource {
    bool operator==(BlankSource const&) const = default;
};

using OutputSourceVariant = std::variant<LiveSource, StagedSource, SceneSource, ItemSource, BlankSource>;

// What an output shows; internally tagged on "type": live, staged, scene, item, blank.
struct OutputSource : OutputSourceVariant {
    using OutputSourceVariant::OutputSourceVariant;
    bool operator==(OutputSource const&) const = default;
};

struct OutputGeometry {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(OutputGeometry const&) const = default;
};

// Per-output replacements of the presentation settings; each member left out when absent.
struct OutputPresentation {
    std::optional<std::string> theme;
    std::optional<std::uint32_t> reference_output_height;
    std::optional<BackgroundSetting> background;
    std::optional<bool> blanked;
    bool operator==(OutputPresentation const&) const = default;
};

struct OutputOverlays {
    bool props = true;
    bool lower_third = true;
    bool logo = true;
    bool operator==(OutputOverlays const&) const = default;
};

struct OutputRecording {
    std::string format;
    std::optional<std::string> directory;
    bool operator==(OutputRecording const&) const = default;
};

// `stream_key` is the operator's credential: protected at rest, never logged.
struct OutputStreaming {
    std::string mode;
    std::string url;
    std::optional<std::string> stream_key;
    bool operator==(OutputStreaming const&) const = default;
};

struct StreamDestination {
    std::string id;
    std::string label;
    std::string platform;
    std::string mode;
    std::string url;
    std::optional<std::string> stream_key;  // a credential, as above
    bool enabled = true;
    bool audio = true;
    bool operator==(StreamDestination const&) const = default;
};

struct OutputConfig {
    std::string id;
    OutputKind kind = OutputKind::Window;
    std::string label;
    bool enabled = false;
    bool visible = false;
    OutputSource source = LiveSource{};
    std::string program_bus = "primary";
    std::optional<std::string> monitor_name;
    OutputGeometry geometry;
    std::optional<std::uint32_t> capture_fps;
    std::optional<OutputPresentation> presentation;
    OutputOverlays overlays;
    std::optional<std::string> window_label;
    std::optional<OutputRecording> recording;
    std::optional<OutputStreaming> streaming;
    std::optional<std::vector<StreamDestination>> stream_destinations;

    // A deep copy (the record is a plain value; this names the intent at call sites).
    OutputConfig clone() const { return *this; }
    bool operator==(OutputConfig const&) const = default;
};

inline constexpr char const* PRIMARY_BUS = "primary";
// The console's own window; no output may draw into it.
inline constexpr char const* CONSOLE_WINDOW_LABEL = "main";

json::TypeOps const& json_ops(json::Tag<OutputKind>);
json::TypeOps const& json_ops(json::Tag<LiveSource>);
json::TypeOps const& json_ops(json::Tag<StagedSource>);
json::TypeOps const& json_ops(json::Tag<SceneSource>);
json::TypeOps const& json_ops(json::Tag<ItemSource>);
json::TypeOps const& json_ops(json::Tag<BlankSource>);
json::TypeOps const& json_ops(json::Tag<OutputSource>);
json::TypeOps const& json_ops(json::Tag<OutputGeometry>);
json::TypeOps const& json_ops(json::Tag<OutputPresentation>);
json::TypeOps const& json_ops(json::Tag<OutputOverlays>);
json::TypeOps const& json_ops(json::Tag<OutputRecording>);
json::TypeOps const& json_ops(json::Tag<OutputStreaming>);
json::TypeOps const& json_ops(json::Tag<StreamDestination>);
json::TypeOps const& json_ops(json::Tag<OutputConfig>);

// The five built-in outputs, in order: output, stage, overflow, record-main, stream-main.
std::vector<OutputConfig> default_output_configs();

// A church has a handful of outputs; a list longer than this is refused by every reader.
inline constexpr std::size_t MAX_OUTPUTS = 64;

// Reads a list from a parsed value (a command argument) with the item nesting bounds
// and MAX_OUTPUTS.
Result<std::vector<OutputConfig>> read_output_configs(Json const& value);
// Reads a list from text (outputs.json) with the same bounds.
Result<std::vector<OutputConfig>> read_output_configs_text(std::string_view text);

// Refuses a list that names the console window, or repeats an id or a window label,
// with a sentence naming the offending value.
Result<void> check_output_configs(std::vector<OutputConfig> const& configs);

// The same list with every stream key removed: what goes to audience windows.
std::vector<OutputConfig> without_stream_keys(std::vector<OutputConfig> configs);

// Fills stream keys that `incoming` leaves absent from the record with the same id in
// `current` (by output id, then by destination id), so a list that went through a
// window which never sees keys does not wipe them. An empty key clears it.
std::vector<OutputConfig> keep_stream_keys(std::vector<OutputConfig> incoming,
                                           std::vector<OutputConfig> const& current);

}  // namespace qv
