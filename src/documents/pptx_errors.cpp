/*
 * Builds the import's sentences by putting a fixed opening before a reason supplied by the caller.
 * Some results are meant to be nested: a missing program becomes the reason of the could-not-start
 * sentence, and a timeout is worded as a conversion failure. The arguments are copied into the
 * returned string, so the views need to live only for the call.
 */
#include "documents/pptx_errors.hpp"

namespace qv::pptx_errors {

std::string could_not_open(std::string_view reason) {
    return "Could not open the PowerPoint file: " + std::string(reason);
}

std::string could_not_create_folder(std::string_view reason) {
    return "Could not create the presentation media folder: " + std::string(reason);
}

std::string could_not_prepare(std::string_view reason) {
    return "Could not prepare the PowerPoint converter: " + std::string(reason);
}

std::string could_not_start(std::string_view reason) {
    return "Could not start PowerPoint conversion: " + std::string(reason);
}

// Starts in lower case and ends with its own full stop because the import code places it after the
// colon of could_not_start().
std::string program_missing(std::string_view program, std::string_view package) {
    return "the program \"" + std::string(program) + "\" is not installed (Debian package " +
           std::string(package) + ").";
}

// The detail can be empty, for instance when the converter printed nothing but its Java warning,
// so a fallback keeps the sentence complete.
std::string could_not_convert(std::string_view detail) {
    return "LibreOffice could not convert this deck. " +
           (detail.empty() ? std::string("no error detail was reported") : std::string(detail));
}

std::string conversion_timed_out(std::chrono::milliseconds limit) {
    // The cast drops the remainder: 150000 ms reads "2 minutes", 60000 ms "1 minute", while 59999
    // ms gives zero minutes and is shown as "59999 ms". The import passes its whole time limit
    // here, not the time a single step had left.
    auto const minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
    std::string const span = minutes >= 1 ? std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes")
                                          : std::to_string(limit.count()) + " ms";
    return could_not_convert("The conversion did not finish within " + span + " and was stopped.");
}

std::string could_not_draw(std::string_view detail) {
    return "The converted deck could not be drawn as slide pictures: " +
           (detail.empty() ? std::string("no error detail was reported") : std::string(detail));
}

std::string could_not_list(std::string_view reason) {
    return "Could not read rendered slides: " + std::string(reason);
}

std::string could_not_clean_up(std::string_view reason) {
    return "Could not clean up rendered slides: " + std::string(reason);
}

std::string no_network_namespace(std::string_view reason, std::size_t removed) {
    return "PowerPoint import: the converter runs with network access, because it could not be given a "
           "network of its own (" +
           std::string(reason) + "), so it reads a copy of the deck without its " + std::to_string(removed) +
           " outside link(s).";
}

std::string leftovers_removed(std::size_t folders) {
    return "PowerPoint import: removed " + std::to_string(folders) +
           " folder(s) left by imports that the program's end cut short.";
}

}  // namespace qv::pptx_errors
