// The content type that a file's name gives, from its extension: the one table of
// every server of the program (the windows' app: scheme, the remote companion page).
#pragma once

#include <string_view>

namespace qv {

// "text/css" and the like; "application/octet-stream" for an unknown extension.
std::string_view content_type_for_name(std::string_view name);

}  // namespace qv
