// ShellServices for the core, backed by the GTK shell. Any thread may call it: a call from
// the main thread runs at once; a call from another thread is carried to the main thread
// (post_to_main) and waited for, at most SHELL_CALL_TIMEOUT. A dialog waits for the
// operator, at most DIALOG_WAIT_LIMIT, so a background thread is never parked for ever; it
// cannot be waited for on the main thread itself.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

#include "app/shell_services.hpp"

namespace qv::shell {

class ShellApp;

inline constexpr std::chrono::seconds SHELL_CALL_TIMEOUT{5};
inline constexpr std::chrono::minutes DIALOG_WAIT_LIMIT{10};

class GtkShellServices final : public ShellServices {
public:
    explicit GtkShellServices(ShellApp& app, std::chrono::milliseconds dialog_limit = DIALOG_WAIT_LIMIT);
    // The shell is going away: later calls answer an error instead of waiting.
    void detach();

    bool has_window(std::string_view label) override;
    Result<bool> is_window_visible(std::string_view label) override;
    Result<void> show_window(std::string_view label) override;
    Result<void> hide_window(std::string_view label) override;
    Result<void> focus_window(std::string_view label) override;
    Result<MonitorLayout> monitor_layout(std::string_view label) override;
    Result<void> place_window_on_monitor(std::string_view label, std::string_view monitor_name,
                                         Placement placement) override;
    Result<void> release_window_placement(std::string_view label) override;
    Result<void> set_window_input(std::string_view label, bool focusable, bool click_through) override;
    Result<NativeWindow> native_window(std::string_view label) override;
    Result<std::vector<std::filesystem::path>> run_file_dialog(FileDialogRequest const& request) override;
    Result<bool> run_confirm_dialog(std::string_view title, std::string_view message) override;
    Result<void> open_link(std::string_view target) override;
    Result<void> open_folder(std::filesystem::path const& folder) override;
    void add_cleanup_job(std::string name, std::function<void()> job) override;
    void request_restart() override;

    // The shared way to the shell, which outlives it while calls are in flight.
    struct Link;

private:
    std::shared_ptr<Link> m_link;
    std::chrono::milliseconds m_dialog_limit;
};

}  // namespace qv::shell
