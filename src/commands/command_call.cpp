// The sentences of argument reading and dispatch, in one place.
#include "commands/command_call.hpp"

namespace qv::command_errors {

// Builds the error sentences of the command layer, chooses the size limit for a call's arguments,
// fills argument records from JSON and checks a handler against its row. run_command binds the
// row's contract to the call and runs the handler; the handler's args<T>() ends in read_args, and
// the reply's type table is compared once the handler returns. Both checks compare the addresses
// of type tables, not their contents, so a type must hand out the same table object every time.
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

std::string contract_broken(std::string_view command, std::string_view what) {
    return "The command " + std::string(command) + " failed because of an internal fault: it " +
           std::string(what) + " other than its table row declares.";
}

// Rounds the sent size up to whole KiB, so a call just over the limit never reads as equal to it:
// 1048577 bytes give (1048577 + 1023) / 1024 = 1025 KiB against at most 1024.
std::string arguments_too_large(std::string_view command, std::size_t bytes) {
    return "The command " + std::string(command) + " was sent " + std::to_string((bytes + 1023) / 1024) +
           " KiB of arguments; at most " + std::to_string(max_argument_bytes(command) / 1024) +
           " KiB fit in one call. Shorten the text or split it.";
}

std::string no_answer(std::string_view command, long long limit_ms) {
    return "The command " + std::string(command) + " did not answer within " + std::to_string(limit_ms) +
           " ms.";
}

}  // namespace qv::command_errors

namespace qv {

std::size_t max_argument_bytes(std::string_view command) {
    static constexpr std::string_view DOCUMENT_COMMANDS[] = {"save_studio_presentation",
                                                             "save_slide_template", "write_text_file"};
    // Whole names are compared, byte for byte; a command that is renamed without its entry here
    // falls back to the 1 MiB limit.
    for (auto const name : DOCUMENT_COMMANDS) {
        if (command == name) return MAX_DOCUMENT_ARGUMENT_BYTES;
    }
    return MAX_ARGUMENT_BYTES;
}

json::TypeOps const& json_ops(json::Tag<NoArgs>) {
    // A function-local static gives NoArgs one table at one address, which the comparison in
    // read_args depends on.
    static json::TypeOps const ops = json::record<NoArgs>("NoArgs", {});
    return ops;
}

Result<void> CommandCall::read_args(json::TypeOps const& ops, void* out) const {
    // A record type is the only argument form; a handler declaring anything else
    // is a programming mistake caught by its first call.
    if (ops.shape != json::Shape::Record) {
        return Error::internal(command_errors::contract_broken(m_name, "reads arguments"));
    }
    // A call built outside run_command has no contract bound, and a row may declare none; in both
    // cases the type check is skipped and the record is read anyway.
    if (m_contract && m_contract->args && &m_contract->args() != &ops) {
        return Error::internal(command_errors::contract_broken(m_name, "reads arguments"));
    }
    // Reading stops at the first field that fails, leaving the record partly filled; args<T>()
    // then returns the error and drops the record.
    for (json::FieldDesc const& field : ops.record->fields) {
        auto invalid = [&](std::string_view message) {
            return Error::invalid(command_errors::invalid_args(field.key, m_name, message));
        };
        // The offset counts bytes from the start of the record, so out must point to an object of
        // exactly the type that ops describes.
        void* slot = static_cast<char*>(out) + field.offset;
        if (m_bytes) return invalid(command_errors::bytes_payload(m_name, field.key));
        Json const* member = nullptr;
        // Arguments that are not an object leave member null, so every field is handled as absent:
        // defaults and optionals are still filled, and only a required field fails.
        if (m_args.is_object()) {
            auto it = m_args.find(field.key);
            if (it != m_args.end()) member = &*it;
        }
        if (!member) {
            switch (field.presence) {
                case json::Presence::Required:
                    // The sentence is nested in the invalid-args one: "invalid args `apiUrl` for
                    // command `platform_sync_pull`: command platform_sync_pull missing required
                    // key apiUrl".
                    return invalid(command_errors::missing_required_key(m_name, field.key));
                case json::Presence::Default:
                    field.set_default(slot);
                    // The continue moves on to the next field of the outer loop; leaving the
                    // switch with break would reach the read below, which dereferences the null
                    // member.
                    continue;
                case json::Presence::Optional:
                    field.ops().container.reset(slot);
                    continue;
            }
        }
        auto read = json::detail::read_from_value(field.ops(), *member, slot);
        if (!read) return invalid(read.error().message);
    }
    return {};
}

Result<Reply> run_command(CommandEntry const& entry, AppState& state, CommandCall call) {
    // Only the address of the contract is kept, so the entry must outlive the call.
    call.bind(entry.contract);
    // A handler's own error returns here, before the result check, and so reaches the caller
    // unchanged.
    auto reply = TRY(entry.handler(state, call));
    // A void contract has no result function and gives null here, which equals the type of
    // Reply::null().
    json::TypeOps const* declared = entry.contract.result ? &entry.contract.result() : nullptr;
    // contract<>() always sets args, so a null args marks a row without a declared contract, whose
    // reply type is not checked.
    if (entry.contract.args && reply.type() != declared) {
        return Error::internal(command_errors::contract_broken(call.name(), "answers a result"));
    }
    return reply;
}

}  // namespace qv
