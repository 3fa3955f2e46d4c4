/*
 * Holds the log line for a newly generated remote pairing code.
 */
#include "commands/remote/remote_command_errors.hpp"

namespace qv::remote_command_logs {

std::string pairing_regenerated() { return "Remote pairing code regenerated"; }

}  // namespace qv::remote_command_logs
