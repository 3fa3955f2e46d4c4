// One running program per data folder: start-up takes an exclusive lock on
// "quorvane.lock" in the data folder and the program holds it while it runs. The
// lock belongs to the open file, so it goes with the process however it ends (a
// crash included), and with a restart's exec, as the descriptor closes on exec.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/file_descriptor.hpp"
#include "base/result.hpp"

namespace qv {

inline constexpr std::string_view DATA_FOLDER_LOCK_FILE = "quorvane.lock";

class DataFolderLock {
public:
    // The lock, or the Busy sentence that another program holds it. A lock file
    // that cannot be made (a read-only folder, a file system without locks) is
    // logged and gives a lock that holds nothing: that folder fails on its own.
    static Result<DataFolderLock> take(std::filesystem::path const& data_dir);

    DataFolderLock(DataFolderLock&&) = default;
    DataFolderLock& operator=(DataFolderLock&&) = default;

    // Whether the lock is held (false for the lock that holds nothing).
    bool held() const { return m_file.valid(); }

    // Whether this error is take()'s answer that another program holds the folder.
    static bool is_already_running(Error const& error);

private:
    DataFolderLock() = default;
    explicit DataFolderLock(FileDescriptor file) : m_file(std::move(file)) {}

    FileDescriptor m_file;
};

}  // namespace qv
