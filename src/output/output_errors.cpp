// The sentences of live output control.
#include "output/output_errors.hpp"

namespace qv::output_errors {

namespace {
// Makes an owned string, because joining a string and a string_view with + is not available in
// every language standard.
std::string text(std::string_view value) { return std::string(value); }
}  // namespace

std::string could_not_commit_staged_item() { return "Could not commit staged item"; }

// The answer of OutputBusRegistry::resolve for "primary", which has commands of its own.
std::string primary_bus_refused() {
    return "Use the primary presentation commands for the primary output bus.";
}

std::string bus_not_configured(std::string_view bus_id) {
    return "Output bus '" + text(bus_id) + "' is not configured.";
}

// Lists in words what check_bus_item accepts and refuses, so a change to that check needs a change
// here.
std::string item_not_for_buses() {
    return "Independent outputs currently support Bible, full-slide songs, local media, and Studio "
           "presentations. Lower thirds, cameras, scenes, and timers remain on the primary output.";
}

// The window name is written out in the sentence and must stay equal to CONSOLE_WINDOW_LABEL.
std::string console_window_named(std::string_view output_id) {
    return "The output \"" + text(output_id) +
           "\" names the console window \"main\"; an output must use its own window.";
}

std::string duplicate_output_id(std::string_view output_id) {
    return "Two outputs have the id \"" + text(output_id) + "\"; give each output its own id.";
}

std::string duplicate_window_label(std::string_view window_label) {
    return "Two outputs use the window \"" + text(window_label) + "\"; a window can show only one output.";
}

// For a file read in part: the readable outputs stay in use. The next two sentences cover files
// that gave no outputs, where the built-in ones step in.
std::string outputs_file_set_aside(std::string_view kept_as) {
    return "The output settings in outputs.json could not be read in full; the file was kept as \"" +
           text(kept_as) + "\" and the outputs that could be read are in use.";
}

std::string outputs_file_set_aside_none_read(std::string_view kept_as) {
    return "The output settings in outputs.json could not be read; the file was kept as \"" + text(kept_as) +
           "\" and the built-in outputs are in use until they are saved again.";
}

// Says "moved" where the two sentences above say "kept", and names the size as the cause.
std::string outputs_file_too_large_set_aside(std::string_view kept_as) {
    return "The output settings in outputs.json could not be read (the file is too large); it was moved to "
           "\"" +
           text(kept_as) + "\" and the built-in outputs are in use until they are saved again.";
}

// Whole-number division drops any fraction: 4194304 bytes reads as 4 MiB, while a limit below
// 1048576 would read as 0. The limit should be a whole number of MiB.
std::string outputs_file_would_be_too_large(std::uintmax_t max_bytes) {
    return "The output settings could not be saved: they would be larger than " +
           std::to_string(max_bytes / (1024 * 1024)) +
           " MiB, which the next start could not read. Shorten the labels or other texts.";
}

// Takes the limit as a parameter, so the sentence follows MAX_OUTPUTS when the caller passes it.
std::string too_many_outputs(std::size_t count, std::size_t max_outputs) {
    return "A list of outputs may hold at most " + std::to_string(max_outputs) + " outputs; this one holds " +
           std::to_string(count) + ".";
}

// The sum of count and added must exceed max_outputs, because the unsigned subtraction would
// otherwise wrap to a huge number. With 62 outputs, 3 added and a limit of 64, the list would hold
// 65 and the sentence asks to remove 1 output; with 64 and 5 it asks for 5 outputs.
std::string too_many_outputs_with_builtins(std::size_t count, std::size_t added, std::size_t max_outputs) {
    return "A list of outputs may hold at most " + std::to_string(max_outputs) +
           " outputs, counting the built-in outputs that Quorvane adds back at start; with them this one "
           "would "
           "hold " +
           std::to_string(count + added) + ". Remove " + std::to_string(count + added - max_outputs) +
           (count + added - max_outputs == 1 ? " output" : " outputs") +
           ", or keep the built-in ones in the list.";
}

// The reason stands in brackets in mid-sentence, so it reads best as a short phrase without a full
// stop.
std::string outputs_file_unreadable_kept(std::string_view reason) {
    return "The output settings in outputs.json could not be read (" + text(reason) +
           "); the built-in outputs are in use until they are saved again.";
}

std::string outputs_file_save_failed(std::string_view reason) {
    return "The output settings could not be saved: " + text(reason);
}

std::string output_not_found(std::string_view output_id) {
    return "Output '" + text(output_id) + "' not found";
}

std::string no_window_bound_to_output(std::string_view output_id) {
    return "No window bound to output '" + text(output_id) + "'";
}

std::string no_window_for_monitors() { return "No application window is available to enumerate monitors."; }

std::string could_not_reposition(std::string_view window_label, std::string_view error) {
    return "Could not reposition output '" + text(window_label) + "' after a monitor change: " + text(error);
}

// Names the output only; the key itself must never appear in a message.
std::string stream_key_unreadable(std::string_view output_id) {
    return "A stream key of the output \"" + text(output_id) +
           "\" could not be unlocked with this user's key file; enter it again.";
}

// Expects at least one id, since an empty list would leave a gap after "the outputs".
std::string stream_keys_locked(std::vector<std::string> const& output_ids, std::string_view kept_as) {
    std::string outputs = output_ids.size() == 1 ? "the output " : "the outputs ";
    for (std::size_t index = 0; index < output_ids.size(); ++index) {
        // Puts " and " before the last name and a comma before the others: "a" alone, "a" and "b",
        // or "a", "b" and "c".
        if (index > 0) outputs += index + 1 == output_ids.size() ? " and " : ", ";
        outputs += "\"" + output_ids[index] + "\"";
    }
    return "The stream keys of " + outputs +
           " could not be unlocked on this computer (they were saved with another key file); they were kept "
           "locked in \"" +
           text(kept_as) + "\". Enter the stream keys again.";
}

// Tells the operator that the whole save was refused, not just the keys, and gives two ways out.
std::string stream_keys_not_protected() {
    return "Stream keys cannot be saved: the key file that protects them cannot be used. Nothing was saved; "
           "remove the stream keys or restart the program to make a new key file.";
}

}  // namespace qv::output_errors
