// The answer of a rendered .pptx import: the import's id (also its slide folder's
// name under media/presentations), a name for the deck and the slides' pictures as
// paths relative to the media folder, in slide order. Written only.
#pragma once

#include <string>
#include <vector>

#include "json/record.hpp"

namespace qv {

struct PptxImport {
    std::string id;
    std::string name;
    std::vector<std::string> slide_paths;

    bool operator==(PptxImport const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<PptxImport>);

}  // namespace qv
