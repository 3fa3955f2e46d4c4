// The sentences of the window commands.
#pragma once

#include <string>
#include <string_view>

namespace qv::windows_errors {

std::string no_main_window();

}  // namespace qv::windows_errors
