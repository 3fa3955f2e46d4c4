// The program's command line, after GTK has taken its own options: "--automation"
// runs it for WebKitWebDriver; "--version" and "--help" are answered and the
// program ends; anything else is answered with the usage, never ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct ProgramArguments {
    bool automation = false;
    // When set, the program prints this and ends with `exit_status` instead of starting.
    std::optional<std::string> answer;
    int exit_status = 0;
};

ProgramArguments read_program_arguments(std::vector<std::string_view> const& arguments);

}  // namespace qv
