// The sentences of the window commands, in one place.
#include "commands/windows/windows_errors.hpp"

namespace qv::windows_errors {

std::string no_main_window() { return "no main window"; }

std::string no_window_bound_to_output(std::string_view output_id) {
    return "No window bound to output '" + std::string(output_id) + "'";
}

}  // namespace qv::windows_errors
