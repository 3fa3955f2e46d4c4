// The sentences of the rendered .pptx import and of discarding an import. The
// conversion runs LibreOffice headless; its own error output travels inside the
// conversion sentence.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::pptx_errors {

// Checking the deck's path.
inline constexpr std::string_view INVALID_PATH = "Invalid PowerPoint path";
inline constexpr std::string_view NOT_A_FILE = "The selected PowerPoint file does not exist";
inline constexpr std::string_view NOT_PPTX = "Only .pptx files can be imported";
// "Could not open the PowerPoint file: <system text>"
std::string could_not_open(std::string_view reason);

// The conversion job.
// "Could not create the presentation media folder: <system text>"
std::string could_not_create_folder(std::string_view reason);
// "Could not prepare the PowerPoint converter: <system text>"
std::string could_not_prepare(std::string_view reason);
// "Could not start PowerPoint conversion: <reason>"
std::string could_not_start(std::string_view reason);
// The reason when a program of the conversion is not installed: names it and its package.
std::string program_missing(std::string_view program, std::string_view package);
// "LibreOffice could not convert this deck. <error output, or that there was none>"
std::string could_not_convert(std::string_view detail);
// The conversion sentence when the time limit stopped the converter.
std::string conversion_timed_out(std::chrono::milliseconds limit);
// "The converted deck could not be drawn as slide pictures: <detail>"
std::string could_not_draw(std::string_view detail);
// "Could not read rendered slides: <system text>"
std::string could_not_list(std::string_view reason);
inline constexpr std::string_view NO_SLIDES = "LibreOffice did not render any slides";

// Discarding an import.
inline constexpr std::string_view INVALID_IMPORT_ID = "Invalid presentation import id";
// "Could not clean up rendered slides: <system text>"
std::string could_not_clean_up(std::string_view reason);

// app.log: the converter runs with the machine's network, on a copy without the deck's
// `removed` outside links.
std::string no_network_namespace(std::string_view reason, std::size_t removed);
// app.log: what the start removed of imports cut short.
std::string leftovers_removed(std::size_t folders);

}  // namespace qv::pptx_errors
