// TranscriptSegment: one piece of recognised speech, as the transcript event carries
// it and a saved session keeps it. A plain value; its key table is in the .cpp.
#pragma once

#include <cstdint>
#include <string>

#include "json/record.hpp"

namespace qv {

struct TranscriptSegment {
    // "assemblyai-turn-<n>" for a turn of that format, so its updates share one id;
    // otherwise a random UUID.
    std::string id;
    std::string text;  // trimmed
    bool is_final = false;
    float confidence = 0.0f;      // 0 to 1
    std::uint64_t timestamp = 0;  // Unix milliseconds at which it was handled

    bool operator==(TranscriptSegment const&) const = default;
};

json::TypeOps const& json_ops(json::Tag<TranscriptSegment>);

}  // namespace qv
