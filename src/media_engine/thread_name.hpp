// Names the calling thread for ps, top and debuggers. The kernel keeps 15 bytes of a
// thread's name, so longer names ("wgc-capture-<uuid>") are cut to their first 15 bytes.
#pragma once

#include <string_view>

namespace qv {

void name_current_thread(std::string_view name);

}  // namespace qv
