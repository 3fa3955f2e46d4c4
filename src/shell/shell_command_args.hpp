// The arguments of the shell commands ("plugin:dialog|open" and the rest), one record per
// command, read through the record layer. No GTK here, so the tests read them directly.
// Every field but the file path has a default: a page may leave any of them out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell_services.hpp"
#include "base/result.hpp"
#include "json/json.hpp"
#include "json/record.hpp"

namespace qv::shell {

struct DialogFilterArgs {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "png"
};

// plugin:dialog|open
struct OpenDialogArgs {
    std::string title;
    bool multiple = false;
    bool directory = false;
    std::vector<DialogFilterArgs> filters;
};

// plugin:dialog|save
struct SaveDialogArgs {
    std::string title;
    std::string default_path;  // "defaultPath": the proposed file name
    std::vector<DialogFilterArgs> filters;
};

// plugin:dialog|message, |confirm, |ask
struct MessageDialogArgs {
    std::string message;
    std::string title;
};

// plugin:shell|open
struct OpenLinkArgs {
    std::string path;  // the link
};

// plugin:fs|read_text_file
struct ReadFileArgs {
    std::optional<std::string> path;
};

// plugin:fs|write_file
struct WriteFileArgs {
    std::optional<std::string> path;
    std::string contents;
};

// plugin:window|show, |hide, |is_visible (no label: the calling window)
struct WindowLabelArgs {
    std::optional<std::string> label;
};

// plugin:event|emit, |emit_to
struct EmitArgs {
    std::string event;
    Json payload;
};

// The end-to-end tests' __test|place_window
struct PlaceWindowArgs {
    std::string label;
    std::string monitor;  // connector name: "DUMMY1"
};

json::TypeOps const& json_ops(json::Tag<DialogFilterArgs>);
json::TypeOps const& json_ops(json::Tag<PlaceWindowArgs>);
json::TypeOps const& json_ops(json::Tag<OpenDialogArgs>);
json::TypeOps const& json_ops(json::Tag<SaveDialogArgs>);
json::TypeOps const& json_ops(json::Tag<MessageDialogArgs>);
json::TypeOps const& json_ops(json::Tag<OpenLinkArgs>);
json::TypeOps const& json_ops(json::Tag<ReadFileArgs>);
json::TypeOps const& json_ops(json::Tag<WriteFileArgs>);
json::TypeOps const& json_ops(json::Tag<WindowLabelArgs>);
json::TypeOps const& json_ops(json::Tag<EmitArgs>);

namespace shell_errors {
std::string invalid_shell_args(std::string_view command, std::string_view message);
std::string file_path_missing();
std::string event_name_invalid(std::string_view event);
std::string core_event_from_page(std::string_view event);
std::string not_a_window_signal(std::string_view event);
std::string signal_not_from_window(std::string_view window_label, std::string_view event);
}  // namespace shell_errors

// Reads a shell command's arguments; a failure names the command and the record's sentence.
template <class T>
Result<T> read_shell_args(std::string_view command, Json const& args) {
    auto read = json::from_value<T>(args);
    if (!read) return Error::invalid(shell_errors::invalid_shell_args(command, read.error().message));
    return std::move(read).value();
}

// The file path of an fs command: the path, or the sentence that it is missing. Any reading
// failure of these records is that sentence too, as the pages have always seen it.
Result<std::string> file_path_of(Json const& args);

FileDialogRequest dialog_request(OpenDialogArgs const& args);
FileDialogRequest dialog_request(SaveDialogArgs const& args);

}  // namespace qv::shell
