// The log lines of the console's remote commands, in one place.
#pragma once

#include <string>

namespace qv::remote_command_logs {

std::string pairing_regenerated();

}  // namespace qv::remote_command_logs
