// The window shell as live output control sees it: an OutputWindowHost over ShellServices,
// and the LiveOutputs view of AppState. Holds the shell for as long as it lives. Any
// thread (as ShellServices).
#pragma once

#include <memory>
#include <optional>

#include "app/shell_services.hpp"
#include "output/live_outputs.hpp"
#include "output/output_window_host.hpp"

namespace qv {

class ShellWindowHost final : public OutputWindowHost {
public:
    explicit ShellWindowHost(std::shared_ptr<ShellServices> shell) : m_shell(std::move(shell)) {}

    bool has_window(std::string_view label) override { return m_shell->has_window(label); }
    Result<bool> is_window_visible(std::string_view label) override {
        return m_shell->is_window_visible(label);
    }
    Result<void> show_window(std::string_view label) override { return m_shell->show_window(label); }
    Result<void> hide_window(std::string_view label) override { return m_shell->hide_window(label); }
    Result<void> focus_window(std::string_view label) override { return m_shell->focus_window(label); }
    Result<HostMonitorLayout> monitor_layout(std::string_view label) override {
        return m_shell->monitor_layout(label);
    }
    Result<void> place_fullscreen(std::string_view label, std::string_view monitor_name) override {
        return m_shell->place_window_on_monitor(label, monitor_name, Placement::Fullscreen);
    }
    Result<void> set_window_input(std::string_view label, bool focusable, bool click_through) override {
        return m_shell->set_window_input(label, focusable, click_through);
    }

private:
    std::shared_ptr<ShellServices> m_shell;
};

// The host for a shell, or null when there is none (headless runs).
std::shared_ptr<OutputWindowHost> window_host_for(std::shared_ptr<ShellServices> const& shell);

struct AppState;

// Live output control of the running program over its shell; none until start-up has
// built the display state, the output registry and the buses.
std::optional<LiveOutputs> live_outputs_of(AppState const& state);

}  // namespace qv
