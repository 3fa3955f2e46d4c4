// The media engine's error output as the jobs see it: a drain thread
// ("ffmpeg-stderr-drain") reads the engine's stderr to its end into a buffer that
// keeps the last 16 KiB, and engine_error_tail() turns that buffer into the short
// text (at most 12 lines) that a failure message ends with. The buffer lives as
// long as the drain thread or the job holds it; its mutex is held only for one
// append-and-trim or one copy. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_descriptor.hpp"

namespace qv {

inline constexpr std::size_t ENGINE_ERROR_BUFFER_BYTES = 16 * 1024;
inline constexpr std::size_t ENGINE_ERROR_TAIL_LINES = 12;
inline constexpr std::size_t ENGINE_ERROR_READ_BYTES = 4096;

class EngineErrorBuffer {
public:
    // Appends, then drops the oldest bytes beyond ENGINE_ERROR_BUFFER_BYTES.
    void append(std::string_view bytes);
    std::string copy() const;

private:
    mutable std::mutex m_mutex;
    std::string m_bytes;
};

// Starts the detached drain thread on `stderr_fd` and answers its buffer (empty at
// first). With no descriptor, or when no thread can be started, the buffer stays empty.
std::shared_ptr<EngineErrorBuffer> start_stderr_drain(FileDescriptor stderr_fd);

// The last 12 lines of the buffer (UTF-8 repaired, "\r\n" read as "\n", joined by
// "\n", trimmed of white space), or none when that leaves nothing.
std::optional<std::string> engine_error_tail(EngineErrorBuffer const& buffer);

// " — ffmpeg said: " and the tail, or "" when there is no tail: what a failure
// message of a job that ran the engine ends with.
std::string engine_error_suffix(EngineErrorBuffer const& buffer);

}  // namespace qv
