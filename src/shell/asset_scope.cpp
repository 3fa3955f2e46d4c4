// Path checks for the asset: scheme.
#include "shell/asset_scope.hpp"

#include <algorithm>
#include <system_error>

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

Error not_in_scope() { return Error::not_found("This file is not available to the page."); }

// The real location of an existing path, or empty.
fs::path real_path(fs::path const& path) {
    std::error_code error;
    auto resolved = fs::canonical(path, error);
    return error ? fs::path{} : resolved;
}

fs::path absolute_form(fs::path const& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    return error ? path.lexically_normal() : absolute.lexically_normal();
}

fs::path remembered_form(fs::path const& path) {
    auto resolved = real_path(path);
    return resolved.empty() ? absolute_form(path) : resolved;
}

bool is_inside(fs::path const& path, fs::path const& folder) { return is_inside_folder(path, folder); }

}  // namespace

void AssetScope::allow_library_of(fs::path const& data_folder) {
    // Remembered as written, not resolved: a library folder that is (or later becomes) a link
    // is followed at each use and must still land inside the data folder.
    auto const data = absolute_form(data_folder);
    for (auto folder : LIBRARY_FOLDERS) allow({data / folder, data});
}

Result<std::string> percent_decode(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c == '%') {
            if (index + 2 >= text.size()) {
                return Error::invalid("The address holds a malformed escape.");
            }
            int const high = hex(text[index + 1]);
            int const low = hex(text[index + 2]);
            if (high < 0 || low < 0) {
                return Error::invalid("The address holds a malformed escape.");
            }
            c = static_cast<char>(high * 16 + low);
            index += 2;
        }
        if (c == '\0') {
            return Error::invalid("The address holds a malformed escape.");
        }
        out += c;
    }
    return out;
}

void AssetScope::allow_folder(fs::path const& folder) { allow({remembered_form(folder), {}}); }

void AssetScope::allow(AllowedFolder folder) {
    std::lock_guard lock(m_mutex);
    auto const same = [&](AllowedFolder const& known) {
        return known.folder == folder.folder && known.within == folder.within;
    };
    if (std::none_of(m_folders.begin(), m_folders.end(), same)) m_folders.push_back(std::move(folder));
}

void AssetScope::allow_file(fs::path const& file) {
    auto form = remembered_form(file);
    std::lock_guard lock(m_mutex);
    if (std::find(m_files.begin(), m_files.end(), form) == m_files.end()) {
        m_files.push_back(std::move(form));
    }
}

bool AssetScope::contains(fs::path const& path) const {
    if (!path.is_absolute()) {
        return false;
    }
    auto const resolved = real_path(path);
    return !resolved.empty() && contains_real(resolved);
}

bool AssetScope::contains_real(fs::path const& resolved) const {
    // The lists are copied out: the real forms below touch the disk, and the media server's
    // threads and the window thread ask at the same time.
    std::vector<fs::path> files;
    std::vector<AllowedFolder> folders;
    {
        std::lock_guard lock(m_mutex);
        files = m_files;
        folders = m_folders;
    }
    for (auto const& file : files) {
        // A folder or file remembered before it existed may exist now: compare real forms.
        auto const real_file = real_path(file);
        if (!real_file.empty() && real_file == resolved) {
            return true;
        }
    }
    for (auto const& allowed : folders) {
        auto const real_folder = real_path(allowed.folder);
        if (real_folder.empty() || !is_inside(resolved, real_folder)) continue;
        if (!allowed.within.empty()) {
            // A library folder that links elsewhere (or to the data folder itself) serves nothing.
            auto const real_within = real_path(allowed.within);
            if (real_within.empty() || real_folder == real_within || !is_inside(real_folder, real_within)) {
                continue;
            }
        }
        return true;
    }
    return false;
}

Result<fs::path> AssetScope::resolve(std::string_view url_path) const {
    auto decoded = percent_decode(url_path);
    if (!decoded) {
        return not_in_scope();
    }
    std::string text = std::move(decoded.value());
    // "asset://localhost/%2Fhome%2Fa.png" gives "//home/a.png" after decoding.
    while (text.size() > 1 && text[0] == '/' && text[1] == '/') {
        text.erase(0, 1);
    }
    fs::path const path(text);
    if (!path.is_absolute() || is_private_file(path)) {
        return not_in_scope();
    }
    // Resolved once: the real path is what is checked and what is served.
    auto resolved = real_path(path);
    std::error_code error;
    if (resolved.empty() || is_private_file(resolved) || !fs::is_regular_file(resolved, error) ||
        !contains_real(resolved)) {
        return not_in_scope();
    }
    return resolved;
}

}  // namespace qv::shell
