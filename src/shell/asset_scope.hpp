// Which local files the `asset:` scheme may hand to a page: files inside the library folders
// of the data folder (what pages show: media, thumbnails, fonts, imported slides,
// recordings) and single files the operator picked in a dialog. Never the databases, logs,
// keys or settings files beside them: the data folder itself is not served, and a file
// whose name marks it private (a database, a log, a key) is refused wherever it lies.
// A path is resolved once (every symbolic link and "..") and that real path is what is
// checked and served, so neither can lead out. A library folder that is itself a link
// counts only while its real path lies inside the data folder.
// Any thread may call it; the lists are guarded by one mutex, never held while the disk is read.
#pragma once

#include <array>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/library_files.hpp"
#include "base/result.hpp"

namespace qv::shell {

// The library folders and the private-file rule live in the core, which the
// file-reading command shares.
using ::qv::is_private_file;
using ::qv::LIBRARY_FOLDERS;

class AssetScope {
public:
    // The library folders of `data_folder` (LIBRARY_FOLDERS).
    void allow_library_of(std::filesystem::path const& data_folder);

    // Folders and files that do not exist (yet) are remembered by their absolute form and
    // checked again when they are used.
    void allow_folder(std::filesystem::path const& folder);
    void allow_file(std::filesystem::path const& file);

    // The file to serve for the path part of an asset URL ("/%2Fhome%2Fa%2Fb.png" or
    // "/home/a/b.png"), or NotFound when it is outside the scope or does not exist.
    Result<std::filesystem::path> resolve(std::string_view url_path) const;

    // Whether an absolute path (already decoded) lies inside the scope.
    bool contains(std::filesystem::path const& path) const;

private:
    struct AllowedFolder {
        std::filesystem::path folder;
        // When set: the folder's real path must lie inside this folder's real path.
        std::filesystem::path within;
    };
    void allow(AllowedFolder folder);
    bool contains_real(std::filesystem::path const& resolved) const;

    mutable std::mutex m_mutex;
    std::vector<AllowedFolder> m_folders;
    std::vector<std::filesystem::path> m_files;
};

// Undoes percent-encoding; fails on a malformed escape or an encoded NUL.
Result<std::string> percent_decode(std::string_view text);

}  // namespace qv::shell
