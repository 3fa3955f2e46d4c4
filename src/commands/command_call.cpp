// The sentences of argument reading and dispatch, in one place.
#include "commands/command_call.hpp"

namespace qv::command_errors {

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(message);
}

std::string missing_required_key(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " expected a value for key " + std::string(key) +
           " but the IPC call used a bytes payload";
}

std::string state_not_registered(std::string_view command) {
    return "command " + std::string(command) + " needs `state`, but the shared state is not registered yet";
}

std::string not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }

std::string internal_fault(std::string_view command) {
    return "The command " + std::string(command) +
           " failed because of an internal fault; details are in panic.log.";
}

std::string cancelled(std::string_view command) {
    return "The command " + std::string(command) +
           " was dropped before it ran because the program is stopping.";
}

std::string no_answer(std::string_view command, long long limit_ms) {
    return "The command " + std::string(command) + " did not answer within " + std::to_string(limit_ms) +
           " ms.";
}

}  // namespace qv::command_errors
