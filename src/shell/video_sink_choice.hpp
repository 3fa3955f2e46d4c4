// Which sink the web views draw video with. WebKit draws a video element through a GL sink;
// on a machine without a GPU render node that GL is Mesa's software rasteriser, and there
// WebKit's media player can deadlock the page's main thread when another player opens a
// stream that is already playing (the page thread waits for a pad the GL sink holds while
// the sink waits to preroll): the whole console freezes. Without a render node the program
// asks WebKit for its plain video sink, which draws the same frames without GL.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell {

// WebKit's own switch; set before the first web view starts its web process.
inline constexpr char const* DISABLE_GL_VIDEO_SINK_ENV = "WEBKIT_GST_DISABLE_GL_SINK";

// Whether `dri_dir` (normally /dev/dri) holds a GPU render node ("renderD128" and on).
bool has_gpu_render_node(std::filesystem::path const& dri_dir);

// Chooses the plain video sink when `dri_dir` has no render node and the environment has not
// chosen already; answers the sentence for the log when it chose.
std::optional<std::string> choose_video_sink(std::filesystem::path const& dri_dir = "/dev/dri");

}  // namespace qv::shell
