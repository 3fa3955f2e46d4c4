// The shell command table and its handlers. Each handler reads its argument record, does its
// work (on the main thread, or off it for file access) and answers once.
#include "shell/shell_commands.hpp"

#include <algorithm>
#include <memory>

#include "app/app_state.hpp"
#include "base/atomic_file.hpp"
#include "shell/capabilities.hpp"
#include "shell/file_jobs.hpp"
#include "shell/media_server.hpp"
#include "shell/shell_command_contract.hpp"
#include "shell/shell_internal.hpp"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

// Reads the handler's record or answers the reading failure; none means answered.
template <class T>
std::optional<T> read_or_answer(ShellCall& call, std::string_view command) {
    auto read = read_shell_args<T>(command, call.args);
    if (!read) {
        // This uses up the call's single answer, so a handler that gets none back must return
        // without answering again.
        call.answer(read.error());
        return std::nullopt;
    }
    return std::move(read).value();
}

// `many` is what the page asked for, not how many paths were picked. With it set, one picked file
// still gives a list of one; without it, the first path goes out as a plain text. No path gives
// null in both cases.
Json paths_answer(std::vector<fs::path> const& paths, bool many) {
    if (paths.empty()) return Json(nullptr);
    if (!many) return Json(paths.front().string());
    Json list = Json::array();
    for (auto const& path : paths) list.push_back(path.string());
    return list;
}

void dialog_open(ShellCall call) {
    auto args = read_or_answer<OpenDialogArgs>(call, "plugin:dialog|open");
    if (!args) return;
    // Copied out because the record is gone by the time the operator answers.
    bool const many = args->multiple;
    // run_file_dialog returns while the dialog is still open, so the callback owns a copy of
    // `answer` and must not refer to `call` or `args`.
    call.impl.owner->run_file_dialog(dialog_request(*args),
                                     [answer = call.answer, many](Result<std::vector<fs::path>> paths) {
                                         if (!paths) return answer(paths.error());
                                         answer(paths_answer(*paths, many));
                                     });
}

void dialog_save(ShellCall call) {
    auto args = read_or_answer<SaveDialogArgs>(call, "plugin:dialog|save");
    if (!args) return;
    call.impl.owner->run_file_dialog(dialog_request(*args),
                                     [answer = call.answer](Result<std::vector<fs::path>> paths) {
                                         if (!paths) return answer(paths.error());
                                         // A save has one target, so the answer is a text or null
                                         // and never a list, as the contract row promises.
                                         answer(paths_answer(*paths, false));
                                     });
}

// Shared by ask and confirm, which differ here only in the command name put into a reading
// failure. The answer is the operator's yes or no as true or false.
void dialog_question(ShellCall call, std::string_view command) {
    auto args = read_or_answer<MessageDialogArgs>(call, command);
    if (!args) return;
    call.impl.owner->run_confirm_dialog(args->title, args->message, [answer = call.answer](Result<bool> yes) {
        if (!yes) return answer(yes.error());
        answer(Json(*yes));
    });
}

void dialog_ask(ShellCall call) { dialog_question(std::move(call), "plugin:dialog|ask"); }
void dialog_confirm(ShellCall call) { dialog_question(std::move(call), "plugin:dialog|confirm"); }

void dialog_message(ShellCall call) {
    auto args = read_or_answer<MessageDialogArgs>(call, "plugin:dialog|message");
    if (!args) return;
    // The message belongs to the window whose page asked for it. If no window has that label, the
    // dialog opens with a null parent.
    ShellWindow* caller = call.impl.find(call.window_label);
    // Calls the dialog function directly because ShellApp has no operation for plain messages. The
    // page gets null once the dialog is closed, not when it appears.
    open_message_dialog(call.impl, caller ? caller->window : nullptr, args->title, args->message,
                        [answer = call.answer](Result<void> shown) {
                            if (!shown) return answer(shown.error());
                            answer(Json(nullptr));
                        });
}

void shell_open(ShellCall call) {
    auto args = read_or_answer<OpenLinkArgs>(call, "plugin:shell|open");
    if (!args) return;
    auto opened = call.impl.owner->open_link(args->path);
    // Both branches are spelled out as Result<Json> because the two sides of a conditional need a
    // common type. The same form returns in the window handlers.
    call.answer(opened ? Result<Json>(Json(nullptr)) : Result<Json>(opened.error()));
}

// The path of an fs command, when the operator picked it in a dialog.
Result<fs::path> picked_path(ShellCall const& call) {
    // TRY leaves with the "needs a `path` text" error when there is no path, so the lookup below
    // always has one.
    fs::path const path(TRY(file_path_of(call.args)));
    if (!call.impl.picked_paths.contains(path.lexically_normal())) {
        return Error::invalid("The file \"" + path.string() +
                              "\" was not picked in a dialog, so the page may not use it.");
    }
    return path;
}

// File access runs on the blocking pool: a slow or huge file never holds the windows.
void off_main(ShellCall& call, std::function<Result<Json>()> work) {
    // The state is null until attach_core has run, and a page can call before that. The call is
    // then answered as busy, so the page is not left waiting.
    auto const& state = call.impl.state;
    if (!state || !state->executors) {
        call.answer(Error::busy("Quorvane is still starting; try again in a moment."));
        return;
    }
    // The handler returns before `work` runs, so `work` must own everything it uses; the callers
    // capture paths and contents by value.
    run_off_main(*state->executors, std::move(work), call.answer);
}

// The path is checked here on the main thread, where picked_paths lives, and only the reading
// itself moves to the pool.
void fs_read_text_file(ShellCall call) {
    auto path = picked_path(call);
    if (!path) return call.answer(path.error());
    // The explicit return type is needed: TRY returns an error from the lambda while the normal
    // way out returns a Json, and both must fit one type.
    off_main(call, [path = *path]() -> Result<Json> { return Json(TRY(read_text_file_bounded(path))); });
}

void fs_write_file(ShellCall call) {
    // Checked before the whole record is read, so a missing path gives the file sentence and not
    // the general one about invalid arguments.
    auto path = picked_path(call);
    if (!path) return call.answer(path.error());
    auto args = read_or_answer<WriteFileArgs>(call, "plugin:fs|write_file");
    if (!args) return;
    // The contents are moved, not copied, into the job, since they can be large and `args` is not
    // used again.
    off_main(call, [path = *path, contents = std::move(args->contents)]() -> Result<Json> {
        // A failed write leaves here with its error, so the page sees null only after the write
        // has succeeded.
        TRY(write_file_atomically(path, contents));
        return Json(nullptr);
    });
}

// One body for both commands; `show` picks the operation and also the command name used in a
// reading failure.
void window_show_or_hide(ShellCall call, bool show) {
    auto args = read_or_answer<WindowLabelArgs>(call, show ? "plugin:window|show" : "plugin:window|hide");
    if (!args) return;
    std::string const label = args->label.value_or("");
    auto done = show ? call.impl.owner->show_window(label) : call.impl.owner->hide_window(label);
    call.answer(done ? Result<Json>(Json(nullptr)) : Result<Json>(done.error()));
}

void window_show(ShellCall call) { window_show_or_hide(std::move(call), true); }
void window_hide(ShellCall call) { window_show_or_hide(std::move(call), false); }

void window_is_visible(ShellCall call) {
    auto args = read_or_answer<WindowLabelArgs>(call, "plugin:window|is_visible");
    if (!args) return;
    // A missing or empty label means the calling window: `stage` sending {} asks about `stage`,
    // while {"label": "main"} asks about `main`.
    std::string const label = args->label && !args->label->empty() ? *args->label : call.window_label;
    auto visible = call.impl.owner->is_window_visible(label);
    call.answer(visible ? Result<Json>(Json(*visible)) : Result<Json>(visible.error()));
}

// Both emit commands end here and reach every window; no target is read for emit_to. The page is
// answered once the event is handed on, which for a window that is not ready means queued, not yet
// received.
void event_emit_as(ShellCall call, std::string_view command) {
    auto args = read_or_answer<EmitArgs>(call, command);
    if (!args) return;
    // The decision depends on the sender as well as the event, so this must come before
    // forwarding; a refused event reaches no window.
    if (auto allowed = page_may_emit(call.window_label, args->event); !allowed)
        return call.answer(allowed.error());
    // Straight to the windows, marked with the sender: the core's bus carries the core's events only.
    forward_event(call.impl, args->event, json::write_compact(args->payload),
                  EventOrigin::window(call.window_label));
    call.answer(Json(nullptr));
}

// The media server's address for video and audio, or null when it could not start (the
// page then keeps the asset: address, which the media player cannot load).
void media_base_url(ShellCall call) {
    // A reference to the owning pointer, since the server stays with the shell. It is asked on
    // each call, and null is a normal answer here, not an error.
    auto const& server = call.impl.media_server;
    call.answer(server ? Json(server->base_url()) : Json(nullptr));
}

void event_emit(ShellCall call) { event_emit_as(std::move(call), "plugin:event|emit"); }
void event_emit_to(ShellCall call) { event_emit_as(std::move(call), "plugin:event|emit_to"); }

// The same names as the contract rows (shell_command_contract.cpp), in the same order.
constexpr ShellCommandEntry SHELL_COMMANDS[] = {
    {"plugin:dialog|ask", dialog_ask},
    {"plugin:dialog|confirm", dialog_confirm},
    {"plugin:dialog|message", dialog_message},
    {"plugin:dialog|open", dialog_open},
    {"plugin:dialog|save", dialog_save},
    {"plugin:event|emit", event_emit},
    {"plugin:event|emit_to", event_emit_to},
    {"plugin:fs|read_text_file", fs_read_text_file},
    {"plugin:fs|write_file", fs_write_file},
    {"plugin:media|base_url", media_base_url},
    {"plugin:shell|open", shell_open},
    {"plugin:window|hide", window_hide},
    {"plugin:window|is_visible", window_is_visible},
    {"plugin:window|show", window_show},
};

}  // namespace

// The span views a constant array, so it and the entries found through it stay valid for the whole
// run.
std::span<ShellCommandEntry const> shell_commands() { return SHELL_COMMANDS; }

// Uses the same binary search as the contract lookup, so this table needs the same byte order. A
// new command needs an entry here and a contract row; an unknown name gives null.
ShellCommandEntry const* find_shell_command(std::string_view name) {
    return find_by_name(shell_commands(), name);
}

}  // namespace qv::shell
