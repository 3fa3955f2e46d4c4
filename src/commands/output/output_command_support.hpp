// What the live output handlers share: reading a command's arguments as one record, the
// display items in them with their nesting bounds, and the LiveOutputs of AppState.
#pragma once

#include <optional>
#include <string_view>

#include "commands/command.hpp"
#include "main/app_state.hpp"
#include "main/shell_window_host.hpp"
#include "model/display_item.hpp"

namespace qv::output_commands {

// Reads the argument object into `Args`; a failure becomes the invalid-args sentence for
// `key`, the argument the record is about.
template <class Args>
Result<Args> read_args(CommandCall const& call, std::string_view key) {
    if (call.has_bytes_payload()) {
        return Error::invalid(
            command_errors::invalid_args(key, call.name(), command_errors::bytes_payload(call.name(), key)));
    }
    Json const args = call.args().is_object() ? call.args() : Json::object();
    auto read = json::from_value<Args>(args);
    if (!read) return Error::invalid(command_errors::invalid_args(key, call.name(), read.error().message));
    return std::move(read).value();
}

// An item argument, held to the nesting bounds of outside input.
inline Result<DisplayItem> checked_item(CommandCall const& call, std::string_view key, DisplayItem item) {
    auto bounded = check_display_item_bounds(item);
    if (!bounded)
        return Error::invalid(command_errors::invalid_args(key, call.name(), bounded.error().message));
    return item;
}

inline Json item_or_null(std::optional<DisplayItem> const& item) {
    return item ? json::to_value(*item) : Json(nullptr);
}

std::string not_ready();

inline Result<LiveOutputs> outputs_of(AppState const& state) {
    auto outputs = live_outputs_of(state);
    if (!outputs) return Error::internal(not_ready());
    return std::move(*outputs);
}

}  // namespace qv::output_commands
