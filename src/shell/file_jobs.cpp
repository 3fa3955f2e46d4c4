// Reads with a size bound through one descriptor, so the file checked is the file read.
#include "shell/file_jobs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/text_file_encoding.hpp"
#include "shell/main_thread.hpp"

namespace qv::shell {
namespace {

Error cannot_read(std::filesystem::path const& path, std::string const& cause) {
    return Error::io("The file \"" + path.string() + "\" cannot be read: " + cause + ".");
}

}  // namespace

Result<std::string> read_text_file_bounded(std::filesystem::path const& path, std::uintmax_t limit) {
    // Non-blocking open: a pipe put where the file was is refused below instead of waiting.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot_read(path, std::strerror(errno));
    auto close_fd = std::unique_ptr<int, void (*)(int*)>(new int(fd), [](int* held) {
        ::close(*held);
        delete held;
    });
    struct stat status {};
    if (::fstat(fd, &status) != 0) return cannot_read(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode)) {
        return Error::invalid("The file \"" + path.string() + "\" is not a regular file.");
    }
    auto const too_large = [&] {
        return Error::invalid("The file \"" + path.string() + "\" is too large to read.");
    };
    if (static_cast<std::uintmax_t>(status.st_size) > limit) return too_large();
    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    while (true) {
        ssize_t const count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return cannot_read(path, std::strerror(errno));
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > limit) return too_large();  // the file grew while it was read
    }
    // The page gets text only in UTF-8: a lyric file written by an older Windows program
    // is read in its own encoding instead of reaching the page as broken bytes.
    return utf8::from_text_file(text);
}

void run_off_main(Executors& executors, std::function<Result<Json>()> work,
                  std::function<void(Result<Json>)> answer) {
    executors.post_blocking([work = std::move(work), answer = std::move(answer)]() mutable {
        auto result = std::make_shared<Result<Json>>(work());
        post_to_main([answer = std::move(answer), result] { answer(std::move(*result)); });
    });
}

}  // namespace qv::shell
