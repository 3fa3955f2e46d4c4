// The sentences of live output control, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::output_errors {

// Display state and buses.
std::string could_not_commit_staged_item();
std::string primary_bus_refused();
std::string bus_not_configured(std::string_view bus_id);
std::string item_not_for_buses();

// Output configurations.
std::string console_window_named(std::string_view output_id);
std::string duplicate_output_id(std::string_view output_id);
std::string duplicate_window_label(std::string_view window_label);
std::string outputs_file_set_aside(std::string_view kept_as);
std::string outputs_file_set_aside_none_read(std::string_view kept_as);
std::string outputs_file_too_large_set_aside(std::string_view kept_as);
std::string outputs_file_unreadable_kept(std::string_view reason);
std::string outputs_file_save_failed(std::string_view reason);
std::string outputs_file_would_be_too_large(std::uintmax_t max_bytes);
std::string too_many_outputs(std::size_t count, std::size_t max_outputs);
// A list that fits now but would not once the next start adds back the built-in outputs.
std::string too_many_outputs_with_builtins(std::size_t count, std::size_t added, std::size_t max_outputs);

// Windows and monitors.
std::string output_not_found(std::string_view output_id);
std::string no_window_bound_to_output(std::string_view output_id);
std::string no_window_for_monitors();
std::string could_not_reposition(std::string_view window_label, std::string_view error);

// Stream keys.
std::string stream_key_unreadable(std::string_view output_id);
std::string stream_keys_locked(std::vector<std::string> const& output_ids, std::string_view kept_as);
std::string stream_keys_not_protected();

}  // namespace qv::output_errors
