// outputs.json: the stored list of output configurations in the data folder, pretty
// with two spaces, replaced atomically (temporary sibling, fsync, rename) so a reader
// sees the old list or the new one. Stream keys are written protected by the SecretBox.
// Any thread; callers serialise saves (OutputRegistry does).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "output/output_config.hpp"
#include "store/secret_box.hpp"

namespace qv {

inline constexpr char const* OUTPUTS_FILE = "outputs.json";
// outputs.json holds a handful of records; a file far beyond that is not ours. Saves
// refuse a list whose text would pass it, so the next start reads what was saved.
inline constexpr std::uintmax_t MAX_OUTPUTS_FILE_BYTES = 8 * 1024 * 1024;

struct LoadedOutputs {
    std::vector<OutputConfig> configs;
    // Whether outputs.json gave at least one record (the start-up repairs apply then).
    bool from_file = false;
    // Sentences for the operator (start-up notices); never holds a stream key.
    std::vector<std::string> notices;
};

// Reads outputs.json and applies the start-up rules: temporary files of saves cut short
// are removed; a missing file gives the built-in list; a damaged file is kept aside as
// "outputs.unreadable-<secs>.json" (once per content) with a notice and the records
// that still read are used; a file too large to read is moved there; records that name
// the console window or repeat an id or a window label are dropped the same way. Then
// the missing built-in outputs are appended and the overflow output is put back on its
// own bus and window. Stream keys that do not open with `box` (which may be null) read
// as absent; the file is then kept as "outputs.locked-keys-<secs>.json" and a notice
// asks for the keys again.
LoadedOutputs load_outputs_file(std::filesystem::path const& data_dir, SecretBox const* box);

// Writes the list to `file`. Stream keys are protected with `box`; without a box a list
// holding a key is refused with a sentence (never written in the clear, never dropped).
// A list whose text the next start would refuse is refused now.
Result<void> save_output_configs(std::filesystem::path const& file, std::vector<OutputConfig> const& configs,
                                 SecretBox const* box);

// The text save_output_configs writes (keys protected as above).
Result<std::string> outputs_file_text(std::vector<OutputConfig> const& configs, SecretBox const* box);

}  // namespace qv
