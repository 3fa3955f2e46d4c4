/*
 * Turns a list of options into preset text and hands it over through a pipe. The text is checked
 * and built first, so a refused option fails before any pipe exists. The caller passes the
 * returned read end on and names its number in the engine to engine_options_args().
 */
#include "media_engine/engine_options.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "media_engine/media_engine_errors.hpp"

namespace qv {

Result<std::string> engine_preset_text(std::vector<EngineOption> const& options) {
    std::string text;
    for (auto const& [name, value] : options) {
        // The explicit length 3 keeps the NUL among the searched characters; a plain literal would
        // end before it.
        bool const plain = std::string_view(name + value).find_first_of(std::string_view("\r\n\0", 3)) ==
                           std::string_view::npos;
        if (name.empty() || value.empty() || !plain || name.find('=') != std::string::npos ||
            name.size() + 1 + value.size() > ENGINE_OPTION_LINE_BYTES) {
            return Error::invalid(media_engine_errors::option_cannot_travel(name));
        }
        text += name + "=" + value + "\n";
    }
    return text;
}

Result<FileDescriptor> engine_options_pipe(std::vector<EngineOption> const& options) {
    auto const text = TRY(engine_preset_text(options));
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return Error::io(std::strerror(errno));
    FileDescriptor read_end(ends[0]);
    // Closes when the function returns, so the engine meets end of file after the last line.
    FileDescriptor write_end(ends[1]);
    // A few lines: far below the pipe's buffer, so the writes never wait for a reader.
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t const n = ::write(write_end.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Error::io(std::strerror(errno));
        written += static_cast<std::size_t>(n);
    }
    return read_end;
}

std::vector<std::string> engine_options_args(int fd) { return {"-fpre", "/dev/fd/" + std::to_string(fd)}; }

}  // namespace qv
