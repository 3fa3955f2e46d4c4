/*
 * Maps the fields of a capture status to their camelCase JSON names through one table of member
 * pointers.
 */
#include "capture/capture_status.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<CaptureStatus>) {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid; C++ lets only one thread run the initialisation. A new CaptureStatus member needs its
    // own line here to be part of the table.
    static json::TypeOps const ops = json::record<CaptureStatus>(
        "CaptureStatus", {
                             json::field("sessionId", &CaptureStatus::session_id),
                             json::field("windowLabel", &CaptureStatus::window_label),
                             json::field("state", &CaptureStatus::state),
                             json::field("width", &CaptureStatus::width),
                             json::field("height", &CaptureStatus::height),
                             json::field("fps", &CaptureStatus::fps),
                             json::field("framesCaptured", &CaptureStatus::frames_captured),
                             json::field("framesDropped", &CaptureStatus::frames_dropped),
                             json::field("lastError", &CaptureStatus::last_error),
                         });
    return ops;
}

}  // namespace qv
