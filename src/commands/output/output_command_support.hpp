// What the live output handlers share: the display items in their arguments with their
// nesting bounds, and the LiveOutputs of AppState.
#pragma once

#include <optional>
#include <string_view>

#include "app/app_state.hpp"
#include "app/shell_window_host.hpp"
#include "commands/command.hpp"
#include "model/display_item.hpp"

namespace qv::output_commands {

// An item argument, held to the nesting and text bounds of outside input.
inline Result<DisplayItem> checked_item(CommandCall const& call, std::string_view key, DisplayItem item) {
    auto bounded = check_display_item_bounds(item);
    if (bounded) bounded = check_text_amount(json::to_value(item), "item");
    if (!bounded)
        return Error::invalid(command_errors::invalid_args(key, call.name(), bounded.error().message));
    return item;
}

std::string not_ready();

inline Result<LiveOutputs> outputs_of(AppState const& state) {
    auto outputs = live_outputs_of(state);
    if (!outputs) return Error::internal(not_ready());
    return std::move(*outputs);
}

}  // namespace qv::output_commands
