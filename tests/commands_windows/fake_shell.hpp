// A ShellServices that keeps windows and monitors in memory, for testing the window
// commands and the monitor watcher without a display. Each operation can be made to fail.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shell_services.hpp"

namespace qv::testing {

struct FakeWindow {
    bool visible = false;
    bool focused = false;
};

class FakeShell final : public ShellServices {
public:
    std::map<std::string, FakeWindow, std::less<>> windows;
    MonitorLayout layout;
    std::optional<std::string> fail_visibility;  // error text of is_window_visible
    std::optional<std::string> fail_show;
    std::optional<std::string> fail_hide;
    std::optional<std::string> fail_monitors;
    std::vector<std::string> calls;                                   // "show output", "focus studio", ...
    std::map<std::string, NativeWindow, std::less<>> native_windows;  // by label; none: NotFound

    bool has_window(std::string_view label) override;
    Result<bool> is_window_visible(std::string_view label) override;
    Result<void> show_window(std::string_view label) override;
    Result<void> hide_window(std::string_view label) override;
    Result<void> focus_window(std::string_view label) override;
    Result<MonitorLayout> monitor_layout(std::string_view label) override;
    Result<void> place_window_on_monitor(std::string_view, std::string_view, Placement) override {
        return {};
    }
    Result<void> release_window_placement(std::string_view) override { return {}; }
    Result<std::vector<std::filesystem::path>> run_file_dialog(FileDialogRequest const&) override {
        return std::vector<std::filesystem::path>{};
    }
    Result<bool> run_confirm_dialog(std::string_view, std::string_view) override { return false; }
    Result<void> open_link(std::string_view) override { return {}; }
    void add_cleanup_job(std::string, std::function<void()>) override {}
    void request_restart() override {}
    Result<NativeWindow> native_window(std::string_view label) override {
        auto found = native_windows.find(label);
        if (found == native_windows.end())
            return Error::not_found("There is no window \"" + std::string(label) + "\".");
        return found->second;
    }
};

}  // namespace qv::testing
