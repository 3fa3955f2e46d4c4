// outputs.json: the stored list of output configurations in the data folder, pretty
// with two spaces, replaced atomically (temporary sibling, fsync, rename) so a reader
// sees the old list or the new one. Stream keys are written protected by the SecretBox.
// Any thread; callers serialise saves (OutputRegistry does).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "output/output_config.hpp"
#include "output/secret_box.hpp"

namespace qv {

inline constexpr char const* OUTPUTS_FILE = "outputs.json";

struct LoadedOutputs {
    std::vector<OutputConfig> configs;
    // Whether outputs.json gave at least one record (the start-up repairs apply then).
    bool from_file = false;
    // Sentences for the operator (start-up notices); never holds a stream key.
    std::vector<std::string> notices;
};

// Reads outputs.json and applies the start-up rules: a missing file gives the built-in
// list; a damaged file is kept aside as "outputs.unreadable-<secs>.json" with a notice
// and the records that still read are used; records that name the console window or
// repeat an id or a window label are dropped the same way. Then the missing built-in
// outputs are appended and the overflow output is put back on its own bus and window.
// `box` may be null: protected keys then read as absent (with a log line).
LoadedOutputs load_outputs_file(std::filesystem::path const& data_dir, SecretBox const* box);

// Writes the list to `file`. Stream keys are protected with `box`; without a box they are
// left out (never written in the clear) and a log line says so.
Result<void> save_output_configs(std::filesystem::path const& file, std::vector<OutputConfig> const& configs,
                                 SecretBox const* box);

// The text save_output_configs writes (keys protected as above).
Result<std::string> outputs_file_text(std::vector<OutputConfig> const& configs, SecretBox const* box);

}  // namespace qv
