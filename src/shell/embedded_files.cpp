// Look-up in the embedded front-end table and the content types of its files.
#include "shell/embedded_files.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace qv::shell {

EmbeddedFile const* find_embedded_file(std::span<EmbeddedFile const> files, std::string_view key) {
    auto found =
        std::lower_bound(files.begin(), files.end(), key,
                         [](EmbeddedFile const& file, std::string_view wanted) { return file.key < wanted; });
    if (found == files.end() || std::string_view(found->key) != key) {
        return nullptr;
    }
    return &*found;
}

EmbeddedFile const* resolve_page_request(std::span<EmbeddedFile const> files, std::string_view path) {
    if (path.empty() || path == "/") {
        return find_embedded_file(files, "/index.html");
    }
    if (auto const* file = find_embedded_file(files, path)) {
        return file;
    }
    auto const last_slash = path.rfind('/');
    auto const last_dot = path.rfind('.');
    bool const names_a_file =
        last_dot != std::string_view::npos && (last_slash == std::string_view::npos || last_dot > last_slash);
    return names_a_file ? nullptr : find_embedded_file(files, "/index.html");
}

std::string_view content_type_for(std::string_view key) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> TYPES{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".otf", "font/otf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (auto const& [extension, type] : TYPES) {
        if (key.size() >= extension.size() && key.substr(key.size() - extension.size()) == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace qv::shell
