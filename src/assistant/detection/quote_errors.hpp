// The sentences of quotation matching, made by named functions so that callers
// never assemble the words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::quote::errors {

inline constexpr std::string_view INDEX_BUILD_STOPPED =
    "The quotation index was not finished: the listening session ended.";

// "Spoken citation John 3:16 differs from the matched verse."
std::string citation_conflict(std::string_view book, std::uint32_t chapter, std::uint32_t verse);

}  // namespace qv::quote::errors
