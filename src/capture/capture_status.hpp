// CaptureStatus: what a capture session reports (program_capture_status). Written by
// the session's threads under the status mutex, read by the status command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace qv {

struct CaptureStatus {
    std::string session_id;
    std::string window_label;
    std::string state = "starting";  // "starting", "active", "stopped" or "error"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 0;
    std::uint64_t frames_captured = 0;
    std::uint64_t frames_dropped = 0;
    std::optional<std::string> last_error;
};

json::TypeOps const& json_ops(json::Tag<CaptureStatus>);

}  // namespace qv
