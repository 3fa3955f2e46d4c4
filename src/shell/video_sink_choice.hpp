// Which sink the web views draw video with, and how they paint pages. WebKit draws a video
// element through a GL sink; on a machine without a GPU render node that GL is Mesa's software
// rasteriser, and there WebKit's media player can deadlock the page's main thread when another
// player opens a stream that is already playing (the page thread waits for a pad the GL sink
// holds while the sink waits to preroll): the whole console freezes. Without a render node the
// program asks WebKit for its plain video sink, which draws the same frames without GL.
// Pages likewise: WebKit paints them through GL on worker threads of the web process, and on
// the software rasteriser those threads now and then crash the web process on a busy machine
// (a general protection fault in a "SkiaGPUWorker" thread, inside swrast_dri.so or libstdc++),
// which blanks and reloads every window of its group. Without a render node the program asks
// WebKit to paint on the CPU, which is where the software rasteriser painted anyway.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv::shell {

// WebKit's own switch; set before the first web view starts its web process.
inline constexpr char const* DISABLE_GL_VIDEO_SINK_ENV = "WEBKIT_GST_DISABLE_GL_SINK";

// WebKit's switch to paint pages on the CPU; likewise set before the first web process.
inline constexpr char const* CPU_PAINTING_ENV = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether `dri_dir` (normally /dev/dri) holds a GPU render node ("renderD128" and on).
bool has_gpu_render_node(std::filesystem::path const& dri_dir);

// Chooses the plain video sink when `dri_dir` has no render node and the environment has not
// chosen already; answers the sentence for the log when it chose.
std::optional<std::string> choose_video_sink(std::filesystem::path const& dri_dir = "/dev/dri");

// Chooses CPU painting when `dri_dir` has no render node and the environment has not chosen
// already; answers the sentence for the log when it chose.
std::optional<std::string> choose_page_painting(std::filesystem::path const& dri_dir = "/dev/dri");

}  // namespace qv::shell
