// Reading a command's arguments as one record: each key of the record's table is
// looked up in the argument object under its camelCase name and read with the
// JSON layer, so a failure names the key as every other handler's does
// ("invalid args `scene` for command `save_scene`: missing field `created_at`").
// Shared by the scene and lower-third families until CommandCall reads records.
#pragma once

#include "commands/command.hpp"
#include "json/record_impl.hpp"

namespace qv {

template <class T>
Result<T> read_args(CommandCall const& call) {
    auto const& fields = json_ops(json::Tag<T>{}).record->fields;
    auto invalid = [&](std::string_view key, std::string_view message) {
        return Error::invalid(command_errors::invalid_args(key, call.name(), message));
    };
    T args{};
    for (auto const& field : fields) {
        if (call.has_bytes_payload())
            return invalid(field.key, command_errors::bytes_payload(call.name(), field.key));
        Json const* member = nullptr;
        if (call.args().is_object()) {
            auto found = call.args().find(field.key);
            if (found != call.args().end()) member = &*found;
        }
        // The record layer keeps each field at its offset inside the record and
        // reads it with its own table, as the whole-record reader would.
        void* slot = reinterpret_cast<char*>(&args) + field.offset;
        if (member == nullptr) {
            if (field.presence == json::Presence::Required) {
                return invalid(field.key, command_errors::missing_required_key(call.name(), field.key));
            }
            if (field.presence == json::Presence::Default) field.set_default(slot);
            continue;
        }
        if (auto read = json::detail::read_from_value(field.ops(), *member, slot); !read) {
            return invalid(field.key, read.error().message);
        }
    }
    return args;
}

}  // namespace qv
