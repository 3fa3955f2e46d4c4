// Carries the core's requests to the shell's main thread and brings the answers back.
#include "shell/gtk_shell_services.hpp"

#include <cstdint>
#include <optional>

#include "shell/main_thread.hpp"
#include "shell/shell_app.hpp"

namespace qv::shell {

// Calls from the core copy their arguments into a closure, which on_main or dialog_on_main runs on
// the main thread, where the app is looked up in the shared Link. Closures own the Link jointly,
// so one still queued can run after the services object is gone, and after detach it finds null
// and answers an error. The exception is native_window, which reads on the calling thread under
// the lock.
struct GtkShellServices::Link {
    // Guards the pointer below, which detach clears while other threads may be reading it.
    std::mutex mutex;
    // Not owned; null once the shell has detached.
    ShellApp* app = nullptr;
};

namespace {

Error shell_gone() { return Error::busy("The window shell has closed."); }

Error shell_timeout() { return Error::busy("The window shell did not answer in time."); }

// The lock covers the read of the pointer and not its use, so work that calls back into these
// services does not deadlock on the mutex.
ShellApp* app_of(std::shared_ptr<GtkShellServices::Link> const& link) {
    std::lock_guard lock(link->mutex);
    return link->app;
}

// Runs `work` on the main thread: at once when called there, else carried over and waited
// for, at most SHELL_CALL_TIMEOUT.
template <class T>
Result<T> on_main(std::shared_ptr<GtkShellServices::Link> const& link,
                  std::function<Result<T>(ShellApp&)> work) {
    // Waiting here would block the very loop that has to run the job.
    if (on_main_thread()) {
        ShellApp* app = app_of(link);
        return app ? work(*app) : Result<T>(shell_gone());
    }
    // The link is captured by copy, so the job does not depend on the waiting caller's stack if
    // the wait ends first.
    return wait_for_main<T>(
        [link, work = std::move(work)](std::function<void(Result<T>)> done) {
            ShellApp* app = app_of(link);
            done(app ? work(*app) : Result<T>(shell_gone()));
        },
        SHELL_CALL_TIMEOUT, shell_timeout());
}

// A dialog waits for the operator, but a background thread does not wait for ever: at
// DIALOG_WAIT_LIMIT that dialog is closed and the call fails. `open` answers the dialog's
// number; both jobs run on the main thread, in order.
template <class T>
Result<T> dialog_on_main(std::shared_ptr<GtkShellServices::Link> const& link,
                         std::function<std::uint64_t(ShellApp&, std::function<void(Result<T>)>)> open,
                         std::chrono::milliseconds limit) {
    // Shared by the opening and the closing job, either of which may outlive this call. It stays
    // empty until a dialog has been opened.
    auto number = std::make_shared<std::optional<std::uint64_t>>();
    return wait_for_operator<T>(
        [link, open = std::move(open), number](std::function<void(Result<T>)> done) {
            ShellApp* app = app_of(link);
            // Answered at once, so the caller does not sit out the whole limit for a dialog that
            // will not appear.
            if (!app) return done(shell_gone());
            *number = open(*app, std::move(done));
        },
        limit,
        [link, number] {
            ShellApp* app = app_of(link);
            // With no number there is nothing to close. If the operator answered just before the
            // limit, the number is no longer in the list of open dialogs.
            if (app && *number) app->close_dialog(**number);
        });
}

}  // namespace

GtkShellServices::GtkShellServices(ShellApp& app, std::chrono::milliseconds dialog_limit)
    : m_link(std::make_shared<Link>()), m_dialog_limit(dialog_limit) {
    m_link->app = &app;
}

// Counts for every lookup that follows: a job already queued sees null when it runs and answers
// shell_gone.
void GtkShellServices::detach() {
    std::lock_guard lock(m_link->mutex);
    m_link->app = nullptr;
}

bool GtkShellServices::has_window(std::string_view label) {
    // Copied because the view's text belongs to the caller, who may have returned after a timeout
    // when the job runs.
    std::string const name(label);
    auto answer =
        on_main<bool>(m_link, [name](ShellApp& app) -> Result<bool> { return app.has_window(name); });
    // A closed shell or a timeout also reads as "no such window"; the other window calls pass the
    // error on.
    return answer.ok() && *answer;
}

Result<bool> GtkShellServices::is_window_visible(std::string_view label) {
    std::string const name(label);
    return on_main<bool>(m_link, [name](ShellApp& app) { return app.is_window_visible(name); });
}

Result<void> GtkShellServices::show_window(std::string_view label) {
    std::string const name(label);
    return on_main<void>(m_link, [name](ShellApp& app) { return app.show_window(name); });
}

Result<void> GtkShellServices::hide_window(std::string_view label) {
    std::string const name(label);
    return on_main<void>(m_link, [name](ShellApp& app) { return app.hide_window(name); });
}

Result<void> GtkShellServices::focus_window(std::string_view label) {
    std::string const name(label);
    return on_main<void>(m_link, [name](ShellApp& app) { return app.focus_window(name); });
}

Result<MonitorLayout> GtkShellServices::monitor_layout(std::string_view label) {
    std::string const name(label);
    return on_main<MonitorLayout>(m_link, [name](ShellApp& app) { return app.monitor_layout(name); });
}

Result<void> GtkShellServices::place_window_on_monitor(std::string_view label, std::string_view monitor_name,
                                                       Placement placement) {
    std::string const name(label);
    std::string const monitor(monitor_name);
    // Both names and the placement are captured by value, for the same reason as the label in
    // has_window.
    return on_main<void>(m_link, [name, monitor, placement](ShellApp& app) {
        return app.place_window_on_monitor(name, monitor, placement);
    });
}

Result<void> GtkShellServices::release_window_placement(std::string_view label) {
    std::string const name(label);
    return on_main<void>(m_link, [name](ShellApp& app) { return app.release_window_placement(name); });
}

Result<void> GtkShellServices::set_window_input(std::string_view label, bool focusable, bool click_through) {
    std::string const name(label);
    return on_main<void>(m_link, [name, focusable, click_through](ShellApp& app) {
        return app.set_window_input(name, focusable, click_through);
    });
}

Result<NativeWindow> GtkShellServices::native_window(std::string_view label) {
    // Not carried to the main thread: the shell keeps the handles in a table of its own.
    std::lock_guard lock(m_link->mutex);
    // The lock is held through the call below, so detach cannot complete between this check and
    // the use of the app.
    if (!m_link->app) return shell_gone();
    return m_link->app->native_window(label);
}

Result<std::vector<std::filesystem::path>> GtkShellServices::run_file_dialog(
    FileDialogRequest const& request) {
    // The opening closure returns only the dialog's number; the picked paths come later through
    // the done function.
    return dialog_on_main<std::vector<std::filesystem::path>>(
        m_link,
        [request](ShellApp& app, std::function<void(Result<std::vector<std::filesystem::path>>)> done) {
            return app.run_file_dialog(request, std::move(done));
        },
        m_dialog_limit);
}

// Three outcomes: true, false, or an error when the shell has closed or the limit has passed. An
// error is therefore not the operator's no.
Result<bool> GtkShellServices::run_confirm_dialog(std::string_view title, std::string_view message) {
    std::string const heading(title);
    std::string const text(message);
    return dialog_on_main<bool>(
        m_link,
        [heading, text](ShellApp& app, std::function<void(Result<bool>)> done) {
            return app.run_confirm_dialog(heading, text, std::move(done));
        },
        m_dialog_limit);
}

Result<void> GtkShellServices::open_link(std::string_view target) {
    std::string const link(target);
    return on_main<void>(m_link, [link](ShellApp& app) { return app.open_link(link); });
}

Result<void> GtkShellServices::open_folder(std::filesystem::path const& folder) {
    return on_main<void>(m_link, [folder](ShellApp& app) { return app.open_folder(folder); });
}

void GtkShellServices::add_cleanup_job(std::string name, std::function<void()> job) {
    // The closure is mutable so that the name and the job can be moved out of it, which suits work
    // that runs once. After detach the job is not registered, and the caller is not told.
    auto const result =
        on_main<void>(m_link, [name = std::move(name), job = std::move(job)](ShellApp& app) mutable {
            app.add_cleanup_job(std::move(name), std::move(job));
            return Result<void>();
        });
    (void)result;
}

void GtkShellServices::request_restart() {
    // A background caller returns once the request has been made or the wait has failed.
    auto const result = on_main<void>(m_link, [](ShellApp& app) {
        app.request_restart();
        return Result<void>();
    });
    (void)result;
}

}  // namespace qv::shell
