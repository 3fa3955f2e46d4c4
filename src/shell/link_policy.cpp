// The allowed pattern of the link opener.
#include "shell/link_policy.hpp"

#include <regex>
#include <string>

namespace qv::shell {

bool link_target_allowed(std::string_view target) {
    static std::regex const ALLOWED(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)", std::regex::ECMAScript);
    return std::regex_search(std::string(target), ALLOWED);
}

}  // namespace qv::shell
