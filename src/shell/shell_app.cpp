// The shell's life cycle and the ShellServices operations on the main thread. The pieces:
// uri_schemes.cpp (app: and asset:), bridge.cpp (pages' calls and the core's events),
// windows.cpp, monitors.cpp, dialogs.cpp, shell_commands.cpp (the plugin:* table).
#include "shell/shell_app.hpp"

#include <gtk/gtk.h>

#include "app/app_state.hpp"
#include "app/monitor_watcher.hpp"
#include "events/app_log.hpp"
#include "media_engine/phone_camera/phone_camera_feeds.hpp"
#include "remote/mod/remote_hub.hpp"
#include "shell/content_policy.hpp"
#include "shell/embedded_files.hpp"
#include "shell/link_policy.hpp"
#include "shell/main_thread.hpp"
#include "shell/output_window_placement.hpp"
#include "shell/shell_internal.hpp"

namespace qv::shell {
namespace {

// Runs the application's life around the GTK main loop and carries out window, dialog and link
// requests. create sets up the media server, the page policy and the web context; attach_core then
// adds the core's state and its events; run blocks until quit and afterwards cleans up. Window
// operations find their window by label and answer an error for an unknown one. Callbacks hold raw
// pointers to the shared Impl, so the destructor cuts them off before it lets go of the windows.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* impl = static_cast<ShellApp::Impl*>(data);
    impl->owner->create_windows();
    ShellWindow* main = impl->find("main");
    return main ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quorvane");
    webkit_application_info_set_version(info, 2, 2, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // `data` is the Impl again, handed on so that the session's request for a view can create the
    // windows.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

// The media server's live streams are the phone cameras' feeds, each frame passed on as
// framed for the windows, without a copy. A window that asks for a camera its phone has
// started but not yet connected reads a prepared feed, and gets the first frame at once.
LiveStreams phone_camera_streams(std::shared_ptr<phone_camera::PhoneCameraFeeds> const& feeds,
                                 std::shared_ptr<RemoteHub> const& hub) {
    // Weak pointers, so the media server, which keeps this function, does not keep the feeds or
    // the hub alive. Once the feeds are gone, opening answers a null handle and a key frame
    // request does nothing.
    return [weak = std::weak_ptr(feeds), weak_hub = std::weak_ptr(hub)](std::string const& camera_id,
                                                                        LiveSink sink) -> LiveReading {
        auto alive = weak.lock();
        if (!alive) return {};
        phone_camera::PhoneCameraFeeds::Sink frames =
            [sink = std::move(sink)](phone_camera::FramedVideoPointer frame) {
                // A null frame marks the end of the feed and becomes a part with null bytes.
                if (!frame) return sink(LivePart{});
                // This pointer addresses the frame's bytes but shares ownership of the whole
                // frame, which therefore lives until the last reader lets go of it.
                sink(LivePart{std::shared_ptr<std::vector<std::uint8_t> const>(frame, &frame->bytes),
                              frame->keyframe});
            };
        // The sink is passed as a copy here, because a null handle leads to a second read that
        // needs it again.
        auto handle = alive->read(camera_id, frames);
        if (!handle) {
            auto remote = weak_hub.lock();
            // Only a camera the hub knows an owner for gets a prepared feed; otherwise any
            // requested name would create one.
            if (!remote || !remote->phone_cameras().owner(camera_id)) return {};
            alive->prepare(camera_id);
            handle = alive->read(camera_id, std::move(frames));
        }
        return {std::move(handle), [weak, camera_id] {
                    if (auto feeds = weak.lock()) feeds->request_keyframe(camera_id);
                }};
    };
}

}  // namespace

Error no_window(std::string_view label) {
    return Error::not_found("There is no window \"" + std::string(label) + "\".");
}

Error window_not_realised(std::string_view label) {
    return Error::busy("The window \"" + std::string(label) + "\" has not been shown yet.");
}

// The answer points into the window list, which keeps ownership; null means that no window has
// this label.
ShellWindow* ShellApp::Impl::find(std::string_view label) const {
    for (auto const& window : windows) {
        if (window->label == label) {
            return window.get();
        }
    }
    return nullptr;
}

void ShellApp::Impl::quit() {
    // run also sets this flag once the loop has ended, so a quit during clean-up does not call
    // gtk_main_quit without a running loop.
    if (!quitting) {
        quitting = true;
        gtk_main_quit();
    }
}

ShellApp::ShellApp(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) { m_impl->owner = this; }

// The sources of new calls go first: the event subscription, then the monitor timers and signals,
// then the dialogs. Only after that are the windows destroyed.
ShellApp::~ShellApp() {
    m_impl->events_subscription.reset();
    stop_watching_monitors(*m_impl);
    close_all_dialogs(*m_impl);
    *m_impl->alive = false;
    // Events already posted to the main thread hold a weak pointer to this flag and skip the Impl
    // once it has expired.
    m_impl->alive.reset();
    for (auto& window : m_impl->windows) {
        gtk_widget_destroy(GTK_WIDGET(window->window));
    }
    m_impl->windows.clear();
    if (m_impl->context) g_object_unref(m_impl->context);
}

std::unique_ptr<ShellApp> ShellApp::create(ShellOptions const& options) {
    remember_main_thread();
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // The media server starts before the pages' policy is written: the policy names its port.
    if (auto server = MediaServer::start(impl->assets)) {
        impl->media_server = std::move(server).value();
        impl->content_policy = content_security_policy(embedded_files(), impl->media_server->origin());
    } else {
        // A failed start does not stop the application: the policy is written without a media
        // address, and the message waits for attach_core to log it.
        impl->media_server_failure = server.error().message;
        impl->content_policy = content_security_policy(embedded_files());
    }
    auto app = std::unique_ptr<ShellApp>(new ShellApp(std::move(impl)));
    // The Impl keeps its address when its unique_ptr moves into the app, so the asset scope given
    // to the media server and the pointers handed out below stay valid.
    Impl& self = *app->m_impl;
    self.context = make_web_context(self);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(self.context, TRUE);
        g_signal_connect(self.context, "automation-started", G_CALLBACK(on_automation_started), &self);
    }
    return app;
}

// A null state skips the library, the icon and the live streams, but the event subscription is
// still made.
void ShellApp::attach_core(std::shared_ptr<AppState> state, CoreDispatch dispatch) {
    m_impl->state = std::move(state);
    m_impl->dispatch = std::move(dispatch);
    if (m_impl->state) {
        m_impl->assets.allow_library_of(m_impl->state->data_dir);
        set_default_icon(m_impl->state->resource_dir);
    }
    if (m_impl->media_server && m_impl->state && m_impl->state->phone_camera_feeds) {
        m_impl->media_server->set_live_streams(
            phone_camera_streams(m_impl->state->phone_camera_feeds, m_impl->state->remote));
    }
    if (!m_impl->media_server_failure.empty()) {
        // Videos and sounds cannot play; each window that tries also warns the operator.
        append_app_log(m_impl->media_server_failure);
    }
    std::weak_ptr<bool> alive = m_impl->alive;
    Impl* impl = m_impl.get();
    m_impl->events_subscription =
        event_bus().subscribe_windows([impl, alive](std::string_view name, std::string const& payload) {
            // The name is only a view, so the job takes its own copy. `alive` is tested when the
            // job runs rather than when it is posted, since the app may be destroyed in between.
            post_to_main([impl, alive, name = std::string(name), payload] {
                if (!alive.expired()) forward_event(*impl, name, payload, EventOrigin::core());
            });
        });
}

void ShellApp::create_windows() { create_all_windows(*m_impl); }

void ShellApp::start_monitor_watcher() { start_watching_monitors(*m_impl); }

// Returns only after quit has ended the loop, and answers 0 even when a clean-up job failed.
int ShellApp::run() {
    Impl& self = *m_impl;
    gtk_main();
    self.quitting = true;
    close_all_dialogs(self);
    // The one clean-up routine: later jobs first, each contained.
    for (auto job = self.cleanup_jobs.rbegin(); job != self.cleanup_jobs.rend(); ++job) {
        try {
            job->second();
        } catch (std::exception const& error) {
            append_app_log("Clean-up job '" + job->first + "' failed: " + error.what());
        } catch (...) {
            append_app_log("Clean-up job '" + job->first + "' failed.");
        }
    }
    self.cleanup_jobs.clear();
    // After the jobs, so media is still served while they run.
    if (self.media_server) self.media_server->stop();
    for (auto& window : self.windows) {
        // Only hidden here; the destructor destroys the widgets.
        gtk_widget_hide(GTK_WIDGET(window->window));
    }
    return 0;
}

bool ShellApp::has_window(std::string_view label) const { return m_impl->find(label) != nullptr; }

// Reads a separate map under its own mutex and touches neither GTK nor the window list. A missing
// entry is an unknown label, while an entry without a value is a window that has no native handle
// yet.
Result<NativeWindow> ShellApp::native_window(std::string_view label) const {
    std::lock_guard lock(m_impl->native_mutex);
    auto found = m_impl->native_windows.find(label);
    if (found == m_impl->native_windows.end()) return no_window(label);
    if (!found->second) return window_not_realised(label);
    return *found->second;
}

Result<bool> ShellApp::is_window_visible(std::string_view label) const {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    return gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
}

Result<void> ShellApp::show_window(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    gtk_widget_show(GTK_WIDGET(window->window));
    // A placement may have been stored while the window was hidden, so it is applied again on
    // showing. Without one this does nothing.
    apply_placement(*window);
    return {};
}

Result<void> ShellApp::hide_window(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    gtk_widget_hide(GTK_WIDGET(window->window));
    return {};
}

Result<void> ShellApp::focus_window(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    gtk_window_present(window->window);
    return {};
}

Result<MonitorLayout> ShellApp::monitor_layout(std::string_view label) const {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    return read_monitor_layout(display_of(window));
}

Result<void> ShellApp::place_window_on_monitor(std::string_view label, std::string_view monitor_name,
                                               Placement placement) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    // Checked before storing, so a wrong name leaves the earlier placement in force. If the
    // monitor goes away later, the stored placement stays and is applied again after a monitor
    // change.
    if (monitor_index(display_of(window), monitor_name) < 0) {
        return Error::not_found("There is no monitor \"" + std::string(monitor_name) + "\".");
    }
    window->placement = WindowPlacement{std::string(monitor_name), placement};
    apply_placement(*window);
    return {};
}

Result<void> ShellApp::set_window_input(std::string_view label, bool focusable, bool click_through) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    apply_window_input(window->window, focusable, click_through);
    return {};
}

Result<void> ShellApp::release_window_placement(std::string_view label) {
    ShellWindow* window = m_impl->find(label);
    if (!window) return no_window(label);
    // Forgotten first, so that no later monitor change puts the window back. The next two calls
    // undo both kinds of placement without asking which was used: full screen for the one, missing
    // decorations for Geometry.
    window->placement.reset();
    gtk_window_unfullscreen(window->window);
    gtk_window_set_decorated(window->window, window->definition->decorations);
    return {};
}

std::uint64_t ShellApp::run_file_dialog(
    FileDialogRequest const& request, std::function<void(Result<std::vector<std::filesystem::path>>)> done) {
    Impl* impl = m_impl.get();
    return open_file_dialog(
        *impl, request, [impl, done = std::move(done)](Result<std::vector<std::filesystem::path>> picked) {
            if (picked) {
                for (auto const& path : *picked) {
                    // A picked path may be read, written and shown by the pages from now on.
                    impl->picked_paths.insert(path.lexically_normal());
                    impl->assets.allow_file(path);
                }
            }
            // Called after the paths are registered, so the receiver can use them at once. A
            // failed pick is passed on unchanged.
            done(std::move(picked));
        });
}

std::uint64_t ShellApp::run_confirm_dialog(std::string_view title, std::string_view message,
                                           std::function<void(Result<bool>)> done) {
    ShellWindow* main = m_impl->find("main");
    return open_question_dialog(*m_impl, main ? main->window : nullptr, std::string(title),
                                std::string(message), std::move(done));
}

// The qualified name selects the free function; unqualified, the call would find this member.
void ShellApp::close_dialog(std::uint64_t number) { shell::close_dialog(*m_impl, number); }

Result<void> ShellApp::open_link(std::string_view target) {
    if (!link_target_allowed(target)) {
        return Error::invalid("The link \"" + std::string(target) + "\" cannot be opened from Quorvane.");
    }
    GError* error = nullptr;
    // The view need not end in a null character, so a string is made for the C call.
    if (!g_app_info_launch_default_for_uri(std::string(target).c_str(), nullptr, &error)) {
        std::string const reason = error ? error->message : "no program handles it";
        if (error) g_error_free(error);
        return Error::io("The link \"" + std::string(target) + "\" could not be opened: " + reason + ".");
    }
    return {};
}

Result<void> ShellApp::open_folder(std::filesystem::path const& folder) {
    GError* error = nullptr;
    // Needs an absolute path and escapes special characters; a relative path gives null and sets
    // the error.
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, &error);
    // When the conversion fails the launch is skipped, so `error` comes from whichever step
    // failed. g_free accepts the null address on that path.
    if (uri == nullptr || !g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
        std::string const reason = error ? error->message : "no program handles folders";
        if (error) g_error_free(error);
        g_free(uri);
        return Error::io("The folder \"" + folder.string() + "\" could not be opened: " + reason + ".");
    }
    g_free(uri);
    return {};
}

void ShellApp::add_cleanup_job(std::string name, std::function<void()> job) {
    m_impl->cleanup_jobs.emplace_back(std::move(name), std::move(job));
}

void ShellApp::when_console_listens(std::function<void()> job) {
    m_impl->console_listens_jobs.push_back(std::move(job));
}

void ShellApp::request_restart() {
    // Set before the loop is told to end, so the answer is ready when run returns. The usual
    // clean-up still happens, and starting again is left to whoever asks restart_requested.
    m_impl->restart = true;
    m_impl->quit();
}

bool ShellApp::restart_requested() const { return m_impl->restart; }

AssetScope& ShellApp::asset_scope() { return m_impl->assets; }

}  // namespace qv::shell
