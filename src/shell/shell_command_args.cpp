// Key tables of the shell commands' argument records.
#include "shell/shell_command_args.hpp"

namespace qv::shell {

// Turns the JSON a page sends with a shell command into a typed record, and words the sentences
// the page gets back when that fails. Each json_ops builds its key table on its first call in a
// function-local static, so later calls return a reference to the same table. read_shell_args and
// file_path_of read through these tables, and dialog_request then maps the two file dialog records
// to the one request type the shell takes. Within a table, or_default and none_by_default settle
// what a left-out key becomes.
json::TypeOps const& json_ops(json::Tag<DialogFilterArgs>) {
    // `name` is the one field in these tables with neither or_default nor none_by_default; a
    // filter without `extensions` gets an empty list.
    static json::TypeOps const ops = json::record<DialogFilterArgs>(
        "DialogFilter", {
                            json::field("name", &DialogFilterArgs::name),
                            json::field("extensions", &DialogFilterArgs::extensions).or_default({}),
                        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<OpenDialogArgs>) {
    // With every key left out this asks for one file, with no title and no filters.
    static json::TypeOps const ops = json::record<OpenDialogArgs>(
        "OpenDialogArgs", {
                              json::field("title", &OpenDialogArgs::title).or_default(std::string()),
                              json::field("multiple", &OpenDialogArgs::multiple).or_default(false),
                              json::field("directory", &OpenDialogArgs::directory).or_default(false),
                              json::field("filters", &OpenDialogArgs::filters).or_default({}),
                          });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<SaveDialogArgs>) {
    // The page's key is "defaultPath" while the member is default_path; the text in quotes is what
    // pages must send.
    static json::TypeOps const ops = json::record<SaveDialogArgs>(
        "SaveDialogArgs",
        {
            json::field("title", &SaveDialogArgs::title).or_default(std::string()),
            json::field("defaultPath", &SaveDialogArgs::default_path).or_default(std::string()),
            json::field("filters", &SaveDialogArgs::filters).or_default({}),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<MessageDialogArgs>) {
    static json::TypeOps const ops = json::record<MessageDialogArgs>(
        "MessageDialogArgs",
        {
            json::field("message", &MessageDialogArgs::message).or_default(std::string()),
            json::field("title", &MessageDialogArgs::title).or_default(std::string()),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<OpenLinkArgs>) {
    static json::TypeOps const ops = json::record<OpenLinkArgs>(
        "OpenLinkArgs", {json::field("path", &OpenLinkArgs::path).or_default(std::string())});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<ReadFileArgs>) {
    // A left-out path stays an empty optional instead of "", which lets file_path_of tell a
    // missing path from an empty one.
    static json::TypeOps const ops = json::record<ReadFileArgs>(
        "ReadFileArgs", {json::field("path", &ReadFileArgs::path).none_by_default()});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<WriteFileArgs>) {
    // Left-out `contents` become an empty text, so such a write still goes ahead and leaves an
    // empty file.
    static json::TypeOps const ops = json::record<WriteFileArgs>(
        "WriteFileArgs", {
                             json::field("path", &WriteFileArgs::path).none_by_default(),
                             json::field("contents", &WriteFileArgs::contents).or_default(std::string()),
                         });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<WindowLabelArgs>) {
    // The optional keeps "no label given" apart from a label, so the handler decides which window
    // that means.
    static json::TypeOps const ops = json::record<WindowLabelArgs>(
        "WindowLabelArgs", {json::field("label", &WindowLabelArgs::label).none_by_default()});
    return ops;
}

json::TypeOps const& json_ops(json::Tag<EmitArgs>) {
    // An event sent without a payload carries JSON null, so the receiving pages still get a valid
    // value.
    static json::TypeOps const ops = json::record<EmitArgs>(
        "EmitArgs", {
                        json::field("event", &EmitArgs::event).or_default(std::string()),
                        json::field("payload", &EmitArgs::payload).or_default(Json(nullptr)),
                    });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<PlaceWindowArgs>) {
    static json::TypeOps const ops = json::record<PlaceWindowArgs>(
        "PlaceWindowArgs", {
                               json::field("label", &PlaceWindowArgs::label).or_default(std::string()),
                               json::field("monitor", &PlaceWindowArgs::monitor).or_default(std::string()),
                           });
    return ops;
}

namespace shell_errors {

// Adds the closing full stop itself, so `message` should come without one: "expected a text" ends
// as "... are not valid: expected a text."
std::string invalid_shell_args(std::string_view command, std::string_view message) {
    return "The arguments of " + std::string(command) + " are not valid: " + std::string(message) + ".";
}

std::string file_path_missing() { return "The file command needs a `path` text."; }

std::string event_name_invalid(std::string_view event) {
    return "The event name \"" + std::string(event) + "\" is not valid.";
}

std::string core_event_from_page(std::string_view event) {
    return "The event \"" + std::string(event) + "\" is sent by Quorvane itself; a window may not send it.";
}

std::string not_a_window_signal(std::string_view event) {
    return "The event \"" + std::string(event) + "\" is not one of the signals windows send each other.";
}

std::string signal_not_from_window(std::string_view window_label, std::string_view event) {
    return "The window '" + std::string(window_label) + "' may not send the signal \"" + std::string(event) +
           "\".";
}

}  // namespace shell_errors

// Serves both fs commands. For a write, `args` also holds `contents`, which ReadFileArgs does not
// list, so only the path is taken here and the handler reads the full record afterwards.
Result<std::string> file_path_of(Json const& args) {
    auto read = json::from_value<ReadFileArgs>(args);
    // A path of the wrong type and a missing path give the same sentence. An empty text is a path
    // as far as this test goes and passes on to the caller.
    if (!read || !read->path) return Error::invalid(shell_errors::file_path_missing());
    return std::move(*read->path);
}

namespace {

std::vector<FileFilter> filters_of(std::vector<DialogFilterArgs> const& filters) {
    std::vector<FileFilter> out;
    for (auto const& filter : filters) out.push_back({filter.name, filter.extensions});
    return out;
}

}  // namespace

// Designated initialisers must follow the order in which FileDialogRequest declares its members,
// so a new one has to go in at its declared place.
FileDialogRequest dialog_request(OpenDialogArgs const& args) {
    return {.kind = FileDialogKind::Open,
            .title = args.title,
            .filters = filters_of(args.filters),
            .multiple = args.multiple,
            .directory = args.directory};
}

// `multiple` and `directory` are not set and keep the request's own defaults; default_path goes in
// whole as the proposed name.
FileDialogRequest dialog_request(SaveDialogArgs const& args) {
    return {.kind = FileDialogKind::Save,
            .title = args.title,
            .filters = filters_of(args.filters),
            .proposed_name = args.default_path};
}

}  // namespace qv::shell
