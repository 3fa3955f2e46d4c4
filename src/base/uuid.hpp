// Random (version 4) UUIDs in lower-case hyphenated form, from the kernel's
// random source, for record ids, device ids and folder names.
#pragma once

#include <string>

namespace qv {

std::string new_uuid_v4();

}  // namespace qv
