// pthread_setname_np refuses a name of more than 15 bytes outright; cutting it first keeps
// the readable front ("ffmpeg-stderr-d", "wgc-capture-1b2").
#include "media_engine/thread_name.hpp"

#include <pthread.h>

#include <string>

namespace qv {

void name_current_thread(std::string_view name) {
    constexpr std::size_t KERNEL_NAME_BYTES = 15;
    std::string const cut(name.substr(0, KERNEL_NAME_BYTES));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

}  // namespace qv
