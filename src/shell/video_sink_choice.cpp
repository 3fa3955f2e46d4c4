/*
 * Both choosers follow one pattern: an existing environment variable or a render node found by
 * has_gpu_render_node means nothing is done; otherwise the variable is set for web processes
 * started later, and the sentence to log is returned.
 */
#include "shell/video_sink_choice.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace qv::shell {

bool has_gpu_render_node(std::filesystem::path const& dri_dir) {
    std::error_code error;
    std::filesystem::directory_iterator entries(dri_dir, error);
    // A missing or unreadable directory counts as having no render node.
    if (error) {
        return false;
    }
    for (auto const& entry : entries) {
        std::string const name = entry.path().filename().string();
        // Only the name is checked: renderD128 matches, card0 does not.
        if (std::string_view(name).starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

std::optional<std::string> choose_video_sink(std::filesystem::path const& dri_dir) {
    // Being set is what counts, so even a value of "0" leaves the choice to the environment.
    if (std::getenv(DISABLE_GL_VIDEO_SINK_ENV) != nullptr || has_gpu_render_node(dri_dir)) {
        return std::nullopt;
    }
    setenv(DISABLE_GL_VIDEO_SINK_ENV, "1", 0);
    return "No GPU render node in " + dri_dir.string() +
           ": video is drawn without GL, which software rendering cannot do without stalling.";
}

std::optional<std::string> choose_page_painting(std::filesystem::path const& dri_dir) {
    if (std::getenv(CPU_PAINTING_ENV) != nullptr || has_gpu_render_node(dri_dir)) {
        return std::nullopt;
    }
    setenv(CPU_PAINTING_ENV, "1", 0);
    return "No GPU render node in " + dri_dir.string() +
           ": pages are painted on the CPU, since painting through software GL can crash the page.";
}

}  // namespace qv::shell
