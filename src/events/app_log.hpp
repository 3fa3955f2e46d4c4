// The application log: every line becomes a "system-log" event for the windows and
// a line "[secs] message" in <data>/logs/app.log. Callers never wait for the disk:
// lines go to one writer thread through a bounded queue, so lines from many threads
// never interleave. Line breaks in a message are escaped in app.log, so outside text
// cannot forge a line of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace qv {

// Lines waiting for the writer; beyond this, new lines are dropped (and counted in
// a later line) rather than making a caller wait.
inline constexpr std::size_t MAX_PENDING_LOG_LINES = 8192;

// The payload of "system-log".
struct SystemLogEntry {
    std::string level;  // "info", or "warn" for a failed emit
    std::string message;
    std::uint64_t timestamp = 0;  // whole Unix seconds
};
json::TypeOps const& json_ops(json::Tag<SystemLogEntry>);

// Emits "system-log" (level "info") and queues the app.log line. Never fails.
void append_app_log(std::string_view message);

// The app.log line for a message: "[secs] message\n" with CR and LF written as \r and \n.
std::string format_app_log_line(std::uint64_t secs, std::string_view message);

// Waits until every line queued so far is on disk, at most `limit`. Answers false
// when the limit passed first. For shutdown and tests.
bool flush_app_log(std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace qv
