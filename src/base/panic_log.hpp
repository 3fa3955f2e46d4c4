// panic.log: "[secs] PANIC: text (at file:line:col)" and the backtrace on the
// following lines, in <data>/logs. Written for faults that we contain (a throwing
// command or task) and for fatal ones (std::terminate, a crash signal), after which
// the process ends. Until a log folder is set, records go to stderr only, so a test
// never writes into the user's real folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#if !defined(__clang__)
#include <source_location>
#endif
#include <string>
#include <string_view>

namespace qv {

// The folder of app.log and panic.log, normally <data>/logs. Any thread.
void set_log_folder(std::filesystem::path const& folder);
// Back to no folder: records go to stderr only (tests, before their folder goes).
void clear_log_folder();
std::optional<std::filesystem::path> log_folder();

// The record for a panic; `backtrace` is text, one frame a line.
std::string format_panic_record(std::uint64_t secs, std::string_view text, std::string_view location,
                                std::string_view backtrace);

// The current thread's backtrace as text.
std::string capture_backtrace();

// Where write_panic_log was called. Our own small form of std::source_location,
// which clang 14 with libstdc++ 12 (the fuzzing build) does not provide.
struct SourceLocation {
    char const* file = "";
    unsigned line = 0;
    unsigned column = 0;

#if defined(__clang__)
    static constexpr SourceLocation current(char const* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE(),
                                            unsigned column = __builtin_COLUMN()) {
        return {file, line, column};
    }
#else
    static constexpr SourceLocation current(std::source_location where = std::source_location::current()) {
        return {where.file_name(), where.line(), where.column()};
    }
#endif
};

// Appends one record with the current backtrace. Never fails.
void write_panic_log(std::string_view text, SourceLocation where = SourceLocation::current());

// Text of the exception being handled (inside a catch): its what(), the string it
// is, or "unknown panic payload".
std::string current_exception_text();

// Installs std::set_terminate and the handler of fatal signals (SEGV, BUS, FPE, ILL,
// ABRT), each writing one record before the process ends. When no log folder is
// set yet, `default_folder` becomes it.
void install_panic_hooks(std::optional<std::filesystem::path> default_folder = std::nullopt);

}  // namespace qv
