// The system's sentence for an errno value, for the messages that end with the reason.
#pragma once

#include <string>

namespace qv {

// "No such file or directory" for ENOENT. Safe from any thread, unlike std::strerror, whose
// buffer another thread's call may overwrite.
std::string system_error_text(int error_number);

}  // namespace qv
