// The records of AI-written slides: a planned slide with its emphasis phrases and the
// Scripture found for it in the local Bible, a whole deck plan, and the requests and
// answer of the deck-plan and slide-edit commands. Plain values. Reading is strict:
// a key given twice or a null text refuses the read; keys a record does not define
// are ignored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "model/verse.hpp"

namespace qv {

// A phrase to mark on a slide; `style` is "accent", "bold" or "accent-bold".
struct AiEmphasis {
    std::string text;
    std::string style;

    bool operator==(AiEmphasis const&) const = default;
};

// A reference as the model wrote it, with the verses the local Bible holds for it.
struct VerifiedScripture {
    std::string reference;
    std::vector<Verse> verses;  // reading order, at most 10

    bool operator==(VerifiedScripture const&) const = default;
};

struct AiPlannedSlide {
    std::string kind;
    std::string title;
    std::string body;
    std::vector<std::string> bullets;
    std::vector<std::string> scripture_references;
    std::string quote;
    std::string attribution;
    std::string speaker_notes;
    std::vector<AiEmphasis> emphasis;
    std::vector<VerifiedScripture> scriptures;  // filled only by verification

    bool operator==(AiPlannedSlide const&) const = default;
};

struct AiDeckPlan {
    std::string title;
    std::string objective;
    std::vector<AiPlannedSlide> slides;
    std::vector<std::string> warnings;

    bool operator==(AiDeckPlan const&) const = default;
};

// The argument of the deck-plan command.
struct AiPresentationRequest {
    std::string job_id;
    std::string topic;
    std::string notes;
    std::string audience;
    std::string presentation_type;
    std::uint32_t slide_count = 0;  // 0 to 255
    std::string bible_version;
    bool include_speaker_notes = false;
    bool highlight_key_points = false;
    std::string model;
};

// The argument of the slide-edit command.
struct AiSlideEditRequest {
    std::string job_id;
    std::string action;
    std::string content;
    std::string slide_context;
    std::string presentation_title;
    std::string bible_version;
    std::string model;
};

struct AiSlideEditResult {
    AiPlannedSlide slide;
    std::vector<std::string> warnings;
};

json::TypeOps const& json_ops(json::Tag<AiEmphasis>);
json::TypeOps const& json_ops(json::Tag<VerifiedScripture>);
json::TypeOps const& json_ops(json::Tag<AiPlannedSlide>);
json::TypeOps const& json_ops(json::Tag<AiDeckPlan>);
json::TypeOps const& json_ops(json::Tag<AiPresentationRequest>);
json::TypeOps const& json_ops(json::Tag<AiSlideEditRequest>);
json::TypeOps const& json_ops(json::Tag<AiSlideEditResult>);

}  // namespace qv
