// Opening an operator-picked path one folder at a time from the root, with
// O_NOFOLLOW on every step, so that no symbolic link anywhere on the way is
// followed and every folder passed through can be compared (device and inode)
// with the protected ones, whatever links or bind mounts lead to them.
#include "app/json_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "app/app_state.hpp"
#include "app/utility_errors.hpp"
#include "base/ascii_text.hpp"
#include "base/atomic_file.hpp"
#include "base/file_descriptor.hpp"
#include "base/utf8.hpp"

namespace qv {

namespace {

enum class Access { Read, Write };

struct FolderIdentity {
    dev_t device;
    ino_t inode;
    std::string shown;
};

std::vector<FolderIdentity> identities_of(ProtectedFolders const& protected_folders) {
    std::vector<FolderIdentity> identities;
    for (auto const& folder : protected_folders.folders) {
        struct stat status {};
        // The protected folders themselves may be reached through links (a linked
        // home folder); stat follows them so the identity is the real folder's.
        if (folder.empty() || ::stat(folder.c_str(), &status) != 0) continue;
        identities.push_back({status.st_dev, status.st_ino, utf8::lossy(folder.string())});
    }
    return identities;
}

Error access_failure(Access access, std::string_view shown, int error_number) {
    auto reason = utility_errors::errno_text(error_number);
    return Error::io(access == Access::Read ? utility_errors::file_unreadable(shown, reason)
                                            : utility_errors::file_unwritable(shown, reason));
}

Result<void> refuse_if_protected(int folder_fd, std::vector<FolderIdentity> const& identities,
                                 std::string_view shown, Access access) {
    struct stat status {};
    if (::fstat(folder_fd, &status) != 0) return access_failure(access, shown, errno);
    for (auto const& identity : identities) {
        if (identity.device == status.st_dev && identity.inode == status.st_ino) {
            return Error::invalid(utility_errors::path_inside_own_folder(shown, identity.shown));
        }
    }
    return {};
}

// The folder that holds the file, opened without following any link and checked
// at every step against the protected folders.
Result<FileDescriptor> open_parent_folder(std::filesystem::path const& path, std::string_view shown,
                                          ProtectedFolders const& protected_folders, Access access) {
    auto const identities = identities_of(protected_folders);
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return access_failure(access, shown, errno);
    TRY(refuse_if_protected(folder.get(), identities, shown, access));
    for (auto const& piece : path.parent_path().relative_path()) {
        std::string const name = piece.string();
        if (name.empty() || name == ".") continue;
        struct stat status {};
        if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return access_failure(access, shown, errno);
        }
        if (S_ISLNK(status.st_mode)) return Error::invalid(utility_errors::path_through_symlink(shown));
        FileDescriptor next(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) {
            // Swapped for a link between the two calls: still a link on the way.
            if (errno == ELOOP) return Error::invalid(utility_errors::path_through_symlink(shown));
            return access_failure(access, shown, errno);
        }
        folder = std::move(next);
        TRY(refuse_if_protected(folder.get(), identities, shown, access));
    }
    return folder;
}

}  // namespace

namespace {

constexpr std::string_view JSON_EXTENSIONS[] = {"json"};

// A ".." piece anywhere, the path split at "/" and at "\".
bool has_traversal(std::string_view path) {
    std::size_t piece_start = 0;
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/' || path[at] == '\\') {
            if (path.substr(piece_start, at - piece_start) == "..") return true;
            piece_start = at + 1;
        }
    }
    return false;
}

bool has_extension(std::string_view name, TextFileRules const& rules) {
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    if (dot == 0 && !rules.dot_name_has_extension) return false;
    std::string const extension = ascii_lower(name.substr(dot + 1));
    for (auto accepted : rules.extensions)
        if (extension == accepted) return true;
    return false;
}

}  // namespace

ProtectedFolders protected_folders_of(AppState const& state) {
    return {{state.data_dir, state.resource_dir}};
}

TextFileRules const& json_file_rules() {
    static TextFileRules const rules{.extensions = JSON_EXTENSIONS,
                                     .dot_name_has_extension = true,
                                     .traversal_before_absolute = false,
                                     .invalid_path = utility_errors::invalid_path,
                                     .not_absolute = utility_errors::path_not_absolute,
                                     .traversal = utility_errors::path_has_traversal,
                                     .invalid_name = utility_errors::invalid_file_name,
                                     .wrong_extension = utility_errors::only_json_files};
    return rules;
}

Result<std::filesystem::path> validate_text_file_path(std::string_view path, TextFileRules const& rules) {
    if (path.find('\0') != std::string_view::npos) return Error::invalid(rules.invalid_path());
    bool const absolute = !path.empty() && path.front() == '/';
    if (rules.traversal_before_absolute && has_traversal(path)) return Error::invalid(rules.traversal());
    if (!absolute) return Error::invalid(rules.not_absolute());
    if (has_traversal(path)) return Error::invalid(rules.traversal());

    std::string_view const name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string_view::npos ||
        !utf8::is_valid(name)) {
        return Error::invalid(rules.invalid_name());
    }
    if (!has_extension(name, rules)) return Error::invalid(rules.wrong_extension());
    return std::filesystem::path(path);
}

Result<std::filesystem::path> validate_json_file_path(std::string_view path) {
    return validate_text_file_path(path, json_file_rules());
}

Result<std::string> read_json_text_file(std::string_view path, ProtectedFolders const& protected_folders) {
    auto const checked = TRY(validate_json_file_path(path));
    std::string const shown = utf8::lossy(path);
    auto const folder = TRY(open_parent_folder(checked, shown, protected_folders, Access::Read));

    std::string const name = checked.filename().string();
    // O_NONBLOCK keeps a named pipe from stalling the open; it is refused below.
    FileDescriptor file(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ELOOP) return Error::invalid(utility_errors::path_through_symlink(shown));
        return access_failure(Access::Read, shown, errno);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return access_failure(Access::Read, shown, errno);
    if (!S_ISREG(status.st_mode)) return Error::invalid(utility_errors::not_a_regular_file(shown));
    if (static_cast<std::uint64_t>(status.st_size) > MAX_JSON_FILE_BYTES) {
        return Error::invalid(utility_errors::file_too_large(shown, MAX_JSON_FILE_BYTES));
    }

    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        ssize_t const count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            return access_failure(Access::Read, shown, errno);
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        // The file may grow while it is read; the cap holds for what is read.
        if (text.size() > MAX_JSON_FILE_BYTES) {
            return Error::invalid(utility_errors::file_too_large(shown, MAX_JSON_FILE_BYTES));
        }
    }
    if (!utf8::is_valid(text)) return Error::invalid(utility_errors::file_not_utf8(shown));
    return text;
}

Result<void> write_json_text_file(std::string_view path, std::string_view content,
                                  ProtectedFolders const& protected_folders) {
    return write_checked_text_file(path, content, json_file_rules(), protected_folders);
}

Result<void> write_checked_text_file(std::string_view path, std::string_view content,
                                     TextFileRules const& rules, ProtectedFolders const& protected_folders) {
    auto const checked = TRY(validate_text_file_path(path, rules));
    std::string const shown = utf8::lossy(path);
    if (content.size() > MAX_JSON_FILE_BYTES) {
        return Error::invalid(utility_errors::content_too_large(MAX_JSON_FILE_BYTES));
    }
    auto const folder = TRY(open_parent_folder(checked, shown, protected_folders, Access::Write));

    std::string const name = checked.filename().string();
    struct stat status {};
    // A file that is replaced keeps its permissions: an export over a private (0600) file must
    // not make it readable by others.
    AtomicWriteOptions options;
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode)) return Error::invalid(utility_errors::path_through_symlink(shown));
        if (!S_ISREG(status.st_mode)) return Error::invalid(utility_errors::not_a_regular_file(shown));
        options.mode = status.st_mode & 07777;
    } else if (errno != ENOENT) {
        return access_failure(Access::Write, shown, errno);
    }
    // Written through the folder already opened and checked, so a folder swapped
    // for a link after the walk is not followed.
    auto const through_folder = std::filesystem::path("/proc/self/fd") / std::to_string(folder.get()) / name;
    auto written = write_file_atomically(through_folder, content, options);
    if (!written) {
        // The writer's sentence names the /proc path; keep only its cause.
        std::string_view cause = written.error().message;
        if (auto colon = cause.rfind(": "); colon != std::string_view::npos) cause.remove_prefix(colon + 2);
        if (cause.ends_with('.')) cause.remove_suffix(1);
        std::string reason(cause);
        if (!reason.empty()) reason[0] = ascii_lower(reason[0]);
        return Error::io(utility_errors::file_unwritable(shown, reason));
    }
    return {};
}

}  // namespace qv
