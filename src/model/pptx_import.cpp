/*
 * Builds, on first use, the one shared table that writes a PptxImport as JSON, keeping its three
 * keys in table order and the slides in vector order.
 */
#include "model/pptx_import.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<PptxImport>) {
    static json::TypeOps const ops =
        json::record<PptxImport>("PptxImport", {
                                                   json::field("id", &PptxImport::id),
                                                   json::field("name", &PptxImport::name),
                                                   json::field("slide_paths", &PptxImport::slide_paths),
                                               });
    return ops;
}

}  // namespace qv
