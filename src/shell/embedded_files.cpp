// Look-up in the embedded front-end table and the content types of its files.
#include "shell/embedded_files.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/content_types.hpp"

namespace qv::shell {

// Answers page requests from the sorted table by binary search. The search yields the first key
// not less than the wanted one, so equality is checked afterwards. Page requests try the exact key
// before falling back to the index page, and the pointers returned lead into the caller's table.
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
    // The dot must follow the last slash: "/v1.2/songs" is a route and gets the index page, while
    // an absent "/assets/app.js" gets null.
    bool const names_a_file =
        last_dot != std::string_view::npos && (last_slash == std::string_view::npos || last_dot > last_slash);
    return names_a_file ? nullptr : find_embedded_file(files, "/index.html");
}

std::string_view content_type_for(std::string_view key) { return content_type_for_name(key); }

}  // namespace qv::shell
