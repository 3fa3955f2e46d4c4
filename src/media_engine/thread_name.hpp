// Names the calling thread for ps, top and debuggers, and lowers the priority of media work. The kernel keeps
// 15 bytes of a thread's name, so longer names ("wgc-capture-<uuid>") are cut to their first 15 bytes.
#pragma once

#include <string_view>

namespace qv {

void name_current_thread(std::string_view name);

// The nice value of media work: the engines, the window capture and the frame writers keep
// pace with a small share of the processor, while the windows' own threads, which paint a
// take, must never wait behind them on a busy machine.
inline constexpr int MEDIA_WORK_NICE = 10;

// Puts the calling thread at MEDIA_WORK_NICE. On Linux the nice value belongs to the thread,
// and every thread or process it starts afterwards inherits it. A refusal leaves the thread
// as it was, which works, only without the lower priority.
void lower_current_thread_priority();

}  // namespace qv
