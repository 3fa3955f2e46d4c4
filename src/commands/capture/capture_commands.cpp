// program_capture_start always makes a session of its own, without consumers: its frames
// only count in its status, and it lasts until program_capture_stop.
#include "commands/capture/capture_commands.hpp"

#include "app/app_state.hpp"
#include "app/shell_services.hpp"
#include "capture/capture_errors.hpp"

namespace qv {

namespace {

// The defaults stand here and again in json_ops below. Change both together, or a record made in
// code will differ from one read from a call with missing fields.
struct CaptureStartArgs {
    std::string window_label = "output";
    // Zero is also what a call without a size gives. It is passed to the registry unchanged, as is
    // the height.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t fps = 30;
};

struct CaptureSessionArgs {
    std::string session_id;
};

// Each field has a default, so a call that names none of them asks for the window "output" at 30
// frames per second.
json::TypeOps const& json_ops(json::Tag<CaptureStartArgs>) {
    static json::TypeOps const ops = json::record<CaptureStartArgs>(
        "CaptureStartArgs",
        {
            json::field("windowLabel", &CaptureStartArgs::window_label).or_default(std::string("output")),
            json::field("width", &CaptureStartArgs::width).or_default(0u),
            json::field("height", &CaptureStartArgs::height).or_default(0u),
            json::field("fps", &CaptureStartArgs::fps).or_default(30u),
        });
    return ops;
}

json::TypeOps const& json_ops(json::Tag<CaptureSessionArgs>) {
    static json::TypeOps const ops = json::record<CaptureSessionArgs>(
        "CaptureSessionArgs", {
                                  json::field("sessionId", &CaptureSessionArgs::session_id),
                              });
    return ops;
}

// Lends the registry without giving up ownership, so the pointer must not be kept beyond the call.
// Without a registry all three commands fail with the same internal error, a stop included.
Result<CaptureRegistry*> registry_of(AppState& state) {
    if (!state.captures) return Error::internal(capture_errors::no_registry());
    return state.captures.get();
}

// The locator is passed along with the label, so the registry finds the window without knowing the
// shell.
Result<Reply> program_capture_start(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<CaptureStartArgs>());
    auto* registry = TRY(registry_of(state));
    return Reply::of(TRY(
        registry->start(shell_window_locator(state), args.window_label, args.width, args.height, args.fps)));
}

// Answers null whatever the id was: this handler does not report whether such a session existed.
Result<Reply> program_capture_stop(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<CaptureSessionArgs>());
    auto* registry = TRY(registry_of(state));
    registry->stop(args.session_id);
    return Reply::null();
}

Result<Reply> program_capture_status(AppState& state, CommandCall const& call) {
    auto args = TRY(call.args<CaptureSessionArgs>());
    auto* registry = TRY(registry_of(state));
    return Reply::of(registry->status(args.session_id));
}

// A start names the window and spawns threads, a stop joins them: both run off the
// caller's thread. The status is one copy under a short lock.
constexpr CommandEntry CAPTURE_COMMANDS[] = {
    {"program_capture_start", Mode::Async, program_capture_start,
     "Starts capturing a window of the program; answers the session id.",
     contract<CaptureStartArgs, std::string>()},
    {"program_capture_status", Mode::Inline, program_capture_status,
     "Answers a capture session's status, or null when there is none.",
     contract<CaptureSessionArgs, std::optional<CaptureStatus>>()},
    {"program_capture_stop", Mode::Async, program_capture_stop,
     "Ends a capture session and waits for its threads.", contract<CaptureSessionArgs>()},
};

}  // namespace

std::span<CommandEntry const> capture_commands() { return CAPTURE_COMMANDS; }

// The function captures its own copy of the shell pointer instead of the state, so it does not
// depend on the reference given here.
WindowLocator shell_window_locator(AppState const& state) {
    return [shell = state.shell](std::string_view label) {
        using Outcome = NativeWindowLookup::Outcome;
        // Without a shell there are no windows to find, so this counts as an unknown label and not
        // as a failure.
        if (!shell) return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
        auto window = shell->native_window(label);
        if (!window) {
            // An unknown label is an ordinary outcome. Other errors become Failed and keep their
            // message, so the caller can tell a wrong name from a shell that could not answer.
            if (window.error().kind == ErrorKind::NotFound)
                return NativeWindowLookup{Outcome::NoSuchWindow, 0, {}};
            return NativeWindowLookup{Outcome::Failed, 0, window.error().message};
        }
        // The window exists but is not an X11 one, so it has no xid to hand over. The kind must be
        // tested before the xid is read below.
        if (window->kind != NativeWindow::Kind::X11) return NativeWindowLookup{Outcome::OtherKind, 0, {}};
        return NativeWindowLookup{Outcome::X11Window, window->xid, {}};
    };
}

}  // namespace qv
