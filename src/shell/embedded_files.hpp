// The front end built into the program: one entry per file of frontend/dist (or of the small
// built-in page when the front end was not built), sorted by key, generated at build time.
// Immutable; any thread may read it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace qv::shell {

struct EmbeddedFile {
    char const* key;  // "/index.html", "/assets/index-3f2a9c1b.js"
    unsigned char const* data;
    std::size_t size;
    char const* sha256_hex;  // of the file's bytes, for the content-security policy
};

// Defined in the generated source (qv_shell_embedded).
std::span<EmbeddedFile const> embedded_files();
bool embedded_front_end_is_fallback();

// Finds a file by its key in a sorted table; null when there is none.
EmbeddedFile const* find_embedded_file(std::span<EmbeddedFile const> files, std::string_view key);

// The file a request path is answered with: the file itself, or "/index.html" for a path that
// names no file (no extension), so the front end may route by path. Null when neither exists.
EmbeddedFile const* resolve_page_request(std::span<EmbeddedFile const> files, std::string_view path);

// The content type for a key, from its extension.
std::string_view content_type_for(std::string_view key);

}  // namespace qv::shell
