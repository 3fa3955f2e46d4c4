/*
 * Asks the standard generic category, whose codes are errno values, for the sentence.
 */
#include "base/system_error_text.hpp"

#include <system_error>

namespace qv {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

}  // namespace qv
