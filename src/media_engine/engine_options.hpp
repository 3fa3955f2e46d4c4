// Options that the engine reads from a pipe instead of its command line. Every local user
// can read a process's command line (/proc/<pid>/cmdline), so a secret (a stream key) never
// goes there, nor into the environment: it goes into a pipe that only the engine inherits,
// and the engine reads that pipe as a preset file ("-fpre" "/dev/fd/N", N its descriptor).
//
// A preset holds one "name=value" line per option; the engine reads each line into a
// 1,000-byte buffer and ends a value at the line break, so a value holds no line break, is
// not empty, and a whole line fits ENGINE_OPTION_LINE_BYTES. The pipe is written in full
// and closed before the engine starts, so the engine may read it whenever it parses its
// output options. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace qv {

inline constexpr std::size_t ENGINE_OPTION_LINE_BYTES = 998;  // "name=value", without the "\n"

struct EngineOption {
    std::string name;
    std::string value;
    bool operator==(EngineOption const&) const = default;
};

// The preset's text; fails when an option cannot travel in one (see above).
Result<std::string> engine_preset_text(std::vector<EngineOption> const& options);

// A pipe holding the preset, written and closed: its read end, for EngineLaunch::inherited_fds.
Result<FileDescriptor> engine_options_pipe(std::vector<EngineOption> const& options);

// The arguments that make the engine read the preset from its descriptor `fd`; they belong
// among the output options, before the output's address.
std::vector<std::string> engine_options_args(int fd);

}  // namespace qv
