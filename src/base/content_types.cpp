/*
 * Compares the end of a name with a fixed table of extensions, case-sensitively, and answers a
 * view of a string literal, which stays valid for the whole run.
 */
#include "base/content_types.hpp"

#include <array>
#include <utility>

namespace qv {

std::string_view content_type_for_name(std::string_view name) {
    // Keep the count equal to the rows: a spare element would hold an empty extension, which
    // matches every name that reaches it.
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
        // The size test must come first: for "a" and ".js" the unsigned 1 - 3 wraps and substr
        // throws. The dot keeps "x.mjs" from matching ".js".
        if (name.size() >= extension.size() && name.substr(name.size() - extension.size()) == extension) {
            return type;
        }
    }
    return "application/octet-stream";
}

}  // namespace qv
