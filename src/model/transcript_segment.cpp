// Key table of TranscriptSegment: every key required, written in this order.
#include "model/transcript_segment.hpp"

namespace qv {

json::TypeOps const& json_ops(json::Tag<TranscriptSegment>) {
    // The initial values in the struct serve code that builds a segment, not reading: a document
    // without "isFinal" fails to read and does not become false. The keys "isFinal" and is_final
    // differ in spelling, so renaming the member leaves the written form unchanged.
    static json::TypeOps const ops = json::record<TranscriptSegment>(
        "TranscriptSegment", {
                                 json::field("id", &TranscriptSegment::id),
                                 json::field("text", &TranscriptSegment::text),
                                 json::field("isFinal", &TranscriptSegment::is_final),
                                 json::field("confidence", &TranscriptSegment::confidence),
                                 json::field("timestamp", &TranscriptSegment::timestamp),
                             });
    return ops;
}

}  // namespace qv
