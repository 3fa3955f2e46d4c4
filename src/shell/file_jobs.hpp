// File work of the shell commands, kept off the window thread: reading a picked text file
// (bounded in size) and handing any such job to the blocking pool with its answer carried
// back to the main thread. No GTK here, so the tests drive it with a bare GLib loop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/executors.hpp"
#include "base/result.hpp"
#include "json/json.hpp"

namespace qv::shell {

// A page cannot make the shell hold a huge file in memory.
inline constexpr std::uintmax_t MAX_TEXT_FILE_BYTES = 64u * 1024u * 1024u;

// The whole file as UTF-8 text (other encodings converted, see utf8::from_text_file);
// refuses what is not a regular file (a pipe would block) or is larger than `limit`.
Result<std::string> read_text_file_bounded(std::filesystem::path const& path,
                                           std::uintmax_t limit = MAX_TEXT_FILE_BYTES);

// Runs `work` on the blocking pool and gives its result to `answer` on the main thread.
void run_off_main(Executors& executors, std::function<Result<Json>()> work,
                  std::function<void(Result<Json>)> answer);

}  // namespace qv::shell
