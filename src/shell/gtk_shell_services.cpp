// Carries the core's requests to the shell's main thread and brings the answers back.
#include "shell/gtk_shell_services.hpp"

#include <glib.h>

#include <future>
#include <thread>

#include "shell/shell_app.hpp"

namespace qv::shell {

struct GtkShellServices::Link {
    std::mutex mutex;
    ShellApp* app = nullptr;
    std::thread::id main_thread = std::this_thread::get_id();
};

namespace {

Error shell_gone() { return Error::busy("The window shell has closed."); }

Error shell_timeout() { return Error::busy("The window shell did not answer in time."); }

enum class Wait { Limited, ForOperator };

template <class T>
struct MainThreadJob {
    std::shared_ptr<GtkShellServices::Link> link;
    std::function<Result<T>(ShellApp&)> work;
    std::promise<Result<T>> answer;
};

template <class T>
Result<T> on_main(std::shared_ptr<GtkShellServices::Link> const& link,
                  std::function<Result<T>(ShellApp&)> work, Wait wait = Wait::Limited) {
    if (std::this_thread::get_id() == link->main_thread) {
        ShellApp* app = nullptr;
        {
            std::lock_guard lock(link->mutex);
            app = link->app;
        }
        if (!app) {
            return shell_gone();
        }
        return work(*app);
    }
    auto job = std::make_unique<MainThreadJob<T>>();
    job->link = link;
    job->work = std::move(work);
    auto future = job->answer.get_future();
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<MainThreadJob<T>*>(data);
            ShellApp* app = nullptr;
            {
                std::lock_guard lock(job->link->mutex);
                app = job->link->app;
            }
            job->answer.set_value(app ? job->work(*app) : Result<T>(shell_gone()));
            return G_SOURCE_REMOVE;
        },
        job.release(),
        [](gpointer data) { std::unique_ptr<MainThreadJob<T>>(static_cast<MainThreadJob<T>*>(data)); });
    if (wait == Wait::ForOperator) {
        // A dialog waits for the operator; the shell answers when the dialog closes or when
        // it shuts down (the job is then dropped and the promise broken).
        try {
            return future.get();
        } catch (std::future_error const&) {
            return shell_gone();
        }
    }
    if (future.wait_for(SHELL_CALL_TIMEOUT) != std::future_status::ready) {
        return shell_timeout();
    }
    try {
        return future.get();
    } catch (std::future_error const&) {
        return shell_gone();
    }
}

}  // namespace

GtkShellServices::GtkShellServices(ShellApp& app) : m_link(std::make_shared<Link>()) { m_link->app = &app; }

void GtkShellServices::detach() {
    std::lock_guard lock(m_link->mutex);
    m_link->app = nullptr;
}

bool GtkShellServices::has_window(std::string_view label) {
    std::string const name(label);
    auto answer =
        on_main<bool>(m_link, [name](ShellApp& app) -> Result<bool> { return app.has_window(name); });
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

Result<std::vector<std::filesystem::path>> GtkShellServices::run_file_dialog(
    FileDialogRequest const& request) {
    return on_main<std::vector<std::filesystem::path>>(
        m_link, [request](ShellApp& app) { return app.run_file_dialog(request); }, Wait::ForOperator);
}

Result<bool> GtkShellServices::run_confirm_dialog(std::string_view title, std::string_view message) {
    std::string const heading(title);
    std::string const text(message);
    return on_main<bool>(
        m_link, [heading, text](ShellApp& app) { return app.run_confirm_dialog(heading, text); },
        Wait::ForOperator);
}

Result<void> GtkShellServices::open_link(std::string_view target) {
    std::string const link(target);
    return on_main<void>(m_link, [link](ShellApp& app) { return app.open_link(link); });
}

void GtkShellServices::add_cleanup_job(std::string name, std::function<void()> job) {
    auto const result =
        on_main<void>(m_link, [name = std::move(name), job = std::move(job)](ShellApp& app) mutable {
            app.add_cleanup_job(std::move(name), std::move(job));
            return Result<void>();
        });
    (void)result;
}

void GtkShellServices::request_restart() {
    auto const result = on_main<void>(m_link, [](ShellApp& app) {
        app.request_restart();
        return Result<void>();
    });
    (void)result;
}

}  // namespace qv::shell
