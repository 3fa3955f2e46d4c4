// read_file_base64's checks and read.
#include "app/data_file_read.hpp"

#include <fstream>
#include <system_error>

#include "app/utility_errors.hpp"
#include "base/base64.hpp"
#include "base/library_files.hpp"

namespace qv {
namespace fs = std::filesystem;

Result<std::string> read_data_file_base64(fs::path const& data_dir, std::string_view path) {
    std::error_code error;
    // canonical fails for a path that does not exist, so a missing file is answered here and never
    // reaches the folder check. A relative path resolves against the working directory, not
    // data_dir.
    auto const real = fs::canonical(fs::path(path), error);
    if (error) return Error::invalid(utility_errors::access_path_unresolved());
    auto real_data = fs::canonical(data_dir, error);
    if (error) real_data = data_dir;
    bool in_library = false;
    for (auto folder : LIBRARY_FOLDERS) {
        auto real_folder = fs::canonical(real_data / folder, error);
        // A library folder that is a link counts only while it stays in the data folder.
        if (!error && is_inside_folder(real_folder, real_data) && is_inside_folder(real, real_folder))
            in_library = true;
    }
    // Folders and pipes are refused before the open below, which could otherwise wait on a pipe.
    if (!in_library || is_private_file(real) || !fs::is_regular_file(real, error))
        return Error::invalid(utility_errors::access_outside_data());
    auto const size = fs::file_size(real, error);
    if (error) return Error::io(error.message());
    // Checked before the buffer is allocated. Exactly 64 MiB still passes and grows to about 85
    // MiB as Base64.
    if (size > MAX_BASE64_READ_BYTES)
        return Error::invalid(utility_errors::data_file_too_large(real.string(), MAX_BASE64_READ_BYTES));
    std::ifstream stream(real, std::ios::binary);
    if (!stream) return Error::io(utility_errors::errno_text(errno));
    std::string bytes(size, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(size));
    // A file that shrank since its size was taken reads short and is answered as an I/O error, not
    // as truncated data.
    if (static_cast<std::uint64_t>(stream.gcount()) != size)
        return Error::io(utility_errors::errno_text(EIO));
    return base64_encode(bytes);
}

}  // namespace qv
