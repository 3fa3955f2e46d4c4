// panic.log: "[secs] PANIC: text (at file:line:col)" and the backtrace on the
// following lines, in <data>/logs. Written for faults that we contain (a throwing
// command or task) and for fatal ones (std::terminate, a crash signal), after which
// the process ends. Until a log folder is set, records go to stderr only, so a test
// never writes into the user's real folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace qv {

// The folder of app.log and panic.log, normally <data>/logs. Any thread.
void set_log_folder(std::filesystem::path const& folder);
std::optional<std::filesystem::path> log_folder();

// The record for a panic; `backtrace` is text, one frame a line.
std::string format_panic_record(std::uint64_t secs, std::string_view text, std::string_view location,
                                std::string_view backtrace);

// The current thread's backtrace as text.
std::string capture_backtrace();

// Appends one record with the current backtrace. Never fails.
void write_panic_log(std::string_view text, std::source_location where = std::source_location::current());

// Text of the exception being handled (inside a catch): its what(), the string it
// is, or "unknown panic payload".
std::string current_exception_text();

// Installs std::set_terminate and the handler of fatal signals (SEGV, BUS, FPE, ILL,
// ABRT), each writing one record before the process ends. When no log folder is
// set yet, `default_folder` becomes it.
void install_panic_hooks(std::optional<std::filesystem::path> default_folder = std::nullopt);

}  // namespace qv
