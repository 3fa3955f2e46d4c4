// A deck's links to the outside, taken out of a copy before a converter that has the
// machine's network reads it: in a .pptx package every picture, video, hyperlink or
// data source that lives elsewhere is a relationship marked External, and the converter
// fetches such targets while it draws.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/result.hpp"

namespace qv {

// Removes, in place, every relationship of the package at `deck` that points outside
// it: marked External, or whose target names a scheme (http:, file:) or a network path.
// A file that is no .pptx package, or whose parts pass the bounds below, is refused
// with a sentence: the converter would read it in some other way. Answers how many went.
Result<std::size_t> strip_external_relationships(std::filesystem::path const& deck);

}  // namespace qv
