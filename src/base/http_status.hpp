// How a sentence names an HTTP status: the code and its standard phrase.
#pragma once

#include <string>

namespace qv {

// "404 Not Found"; a code without a standard phrase gets "<unknown status code>".
std::string http_status_text(long status);

}  // namespace qv
