// flock on a regular file that stays in the data folder; the file's content is unused.
#include "app/data_folder_lock.hpp"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/system_error_text.hpp"
#include "events/app_log.hpp"

namespace qv {

namespace {

// is_already_running recognises this sentence by its opening words, so change the two together.
std::string already_running(std::filesystem::path const& data_dir) {
    return "Quorvane is already running with the data folder \"" + data_dir.string() +
           "\". Switch to its window, or close it before starting Quorvane again.";
}

void log_unlocked(std::filesystem::path const& path, int error) {
    append_app_log("The data folder lock \"" + path.string() +
                   "\" cannot be taken: " + system_error_text(error) + ". Quorvane starts without it.");
}

}  // namespace

Result<DataFolderLock> DataFolderLock::take(std::filesystem::path const& data_dir) {
    auto const path = data_dir / DATA_FOLDER_LOCK_FILE;
    auto unlocked = [&](int error) {
        log_unlocked(path, error);
        return DataFolderLock();
    };
    // Never through a link, and never waiting on a FIFO someone put there.
    auto file = FileDescriptor::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (!file) return unlocked(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return unlocked(errno);
    // Nothing has set errno here, so EINVAL stands in as the logged reason.
    if (!S_ISREG(status.st_mode)) return unlocked(EINVAL);
    // LOCK_NB makes flock answer at once instead of waiting for the holder. A signal only repeats
    // the call. EWOULDBLOCK means another open of the file holds the lock, so a second take() in
    // the same process is Busy too.
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Error::busy(already_running(data_dir));
        return unlocked(errno);
    }
    // The lock lasts as long as this descriptor, so the caller must keep the result; dropping it
    // lets another program in.
    return DataFolderLock(std::move(file));
}

bool DataFolderLock::is_already_running(Error const& error) {
    return error.kind == ErrorKind::Busy && error.message.starts_with("Quorvane is already running");
}

}  // namespace qv
