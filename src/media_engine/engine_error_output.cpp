// The drain thread and the tail. The tail is cut into lines before it is trimmed, so
// blank lines and a line cut at the front by the 16 KiB limit count among the 12.
#include "media_engine/engine_error_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "media_engine/thread_name.hpp"

namespace qv {

namespace {

// The code point that starts at `text[at]` of valid UTF-8, and its length in bytes.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
    // `at` must be on a lead byte of valid UTF-8, since nothing here checks the bounds of the
    // continuation bytes. E2 80 A8 has length 3: 0x2, then 0x80, then 0x2028.
    auto const lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1F)
                    : length == 3 ? (lead & 0x0F)
                                  : (lead & 0x07);
    for (std::size_t index = 1; index < length; ++index) {
        code = (code << 6) | (static_cast<unsigned char>(text[at + index]) & 0x3F);
    }
    return {code, length};
}

// Unicode's White_Space property.
bool is_white_space(char32_t code) {
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680 ||
           (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F ||
           code == 0x205F || code == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto const [code, length] = decode_at(text, begin);
        if (!is_white_space(code)) break;
        begin += length;
    }
    // Scans forward because decode_at needs lead bytes, which a backward walk would not land on.
    // `end` moves only past non-blank code points: " a b " gives begin 1 and end 4, so the inner
    // space survives. Text that is all blank leaves both at its size and yields an empty view.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        auto const [code, length] = decode_at(text, at);
        at += length;
        if (!is_white_space(code)) end = at;
    }
    return text.substr(begin, end - begin);
}

// Owns the descriptor and a share of the buffer, so both stay valid however long the detached
// thread runs. Reading goes on after the buffer is full, because a full pipe would block the
// process writing to it.
void drain_engine_stderr(FileDescriptor stderr_fd, std::shared_ptr<EngineErrorBuffer> buffer) {
    name_current_thread("ffmpeg-stderr-drain");
    char chunk[ENGINE_ERROR_READ_BYTES];
    while (true) {
        ssize_t const count = ::read(stderr_fd.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        // Zero is the end of the stream; any error other than an interrupted read also ends the
        // drain.
        if (count <= 0) break;
        buffer->append(std::string_view(chunk, static_cast<std::size_t>(count)));
    }
}

}  // namespace

void EngineErrorBuffer::append(std::string_view bytes) {
    std::lock_guard lock(m_mutex);
    m_bytes.append(bytes);
    // Drops the oldest bytes, which may cut through a line or a multi-byte character.
    if (m_bytes.size() > ENGINE_ERROR_BUFFER_BYTES)
        m_bytes.erase(0, m_bytes.size() - ENGINE_ERROR_BUFFER_BYTES);
}

std::string EngineErrorBuffer::copy() const {
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

std::shared_ptr<EngineErrorBuffer> start_stderr_drain(FileDescriptor stderr_fd) {
    auto buffer = std::make_shared<EngineErrorBuffer>();
    if (!stderr_fd) return buffer;
    try {
        std::thread(drain_engine_stderr, std::move(stderr_fd), buffer).detach();
    } catch (std::system_error const&) {
        // No thread: the tail stays empty and failure messages carry no suffix.
    }
    return buffer;
}

std::optional<std::string> engine_error_tail(EngineErrorBuffer const& buffer) {
    // Works on a snapshot, so the drain thread can keep appending meanwhile.
    std::string const bytes = buffer.copy();
    if (bytes.empty()) return std::nullopt;
    // Replaces invalid sequences, which trim_white_space relies on. The line views below point
    // into this string, so it must outlive them.
    std::string const text = utf8::lossy(bytes);

    std::vector<std::string_view> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto const end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A carriage return is dropped only when a newline follows it; one at the very end of the
        // text is left for the trim.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // Text ending in a newline leaves `rest` empty instead, so no extra blank line is counted:
        // "a\r\nb\n" gives "a" and "b".
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // With a limit of 12, 15 lines start at index 3, while 5 lines start at 0.
    std::size_t const first =
        lines.size() > ENGINE_ERROR_TAIL_LINES ? lines.size() - ENGINE_ERROR_TAIL_LINES : 0;
    std::string joined;
    for (std::size_t index = first; index < lines.size(); ++index) {
        if (index > first) joined += '\n';
        joined += lines[index];
    }
    auto const trimmed = trim_white_space(joined);
    // Blank last lines give no tail, even if earlier lines held text.
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Answers an empty string when there is no tail, so the result can be appended to a message
// unconditionally.
std::string engine_error_suffix(EngineErrorBuffer const& buffer) {
    auto tail = engine_error_tail(buffer);
    return tail ? " — ffmpeg said: " + *tail : std::string();
}

}  // namespace qv
