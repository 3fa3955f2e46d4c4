// Which targets the link opener hands to the desktop (browser, mail, phone): exactly those
// matching ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ ; never a local file or a program.
#pragma once

#include <string_view>

namespace qv::shell {

bool link_target_allowed(std::string_view target);

}  // namespace qv::shell
