// The sentences of the window commands.
#pragma once

#include <string>
#include <string_view>

namespace qv::windows_errors {

std::string no_main_window();
std::string no_window_bound_to_output(std::string_view output_id);

}  // namespace qv::windows_errors
