// Key tables of the AI slide records.
#include "model/ai_deck_plan.hpp"

#include "model/model_errors.hpp"

namespace qv {

// Ties the members of the AI slide records to their JSON keys. Each function builds its table in a
// local static on the first call and hands out the same reference afterwards; C++ makes that first
// construction thread-safe, and no table depends on the start-up order of another source file. The
// records nest: a deck plan holds slides, and a slide holds emphasis phrases and verified
// Scripture, so a change to an inner table changes the outer documents too. Fields with or_default
// may be missing from the input.
json::TypeOps const& json_ops(json::Tag<AiEmphasis>) {
    static json::TypeOps const ops =
        json::record<AiEmphasis>("AiEmphasis", {
                                                   json::field("text", &AiEmphasis::text),
                                                   json::field("style", &AiEmphasis::style),
                                               });
    return ops;
}

// The verses are read and written through the Verse record's own table, so their keys are not set
// here.
json::TypeOps const& json_ops(json::Tag<VerifiedScripture>) {
    static json::TypeOps const ops = json::record<VerifiedScripture>(
        "VerifiedScripture", {
                                 json::field("reference", &VerifiedScripture::reference),
                                 json::field("verses", &VerifiedScripture::verses),
                             });
    return ops;
}

// The keys are camelCase where the members are snake_case, so renaming a member leaves the JSON
// alone, but changing a string here breaks what others send or have stored.
json::TypeOps const& json_ops(json::Tag<AiPlannedSlide>) {
    // `scriptures` has a default because verification fills it later: a plan that has not been
    // through it yet has no such key and reads as an empty list. The other fields have no default,
    // so a slide without a quote still carries "quote", as an empty text.
    static json::TypeOps const ops = json::record<AiPlannedSlide>(
        "AiPlannedSlide", {
                              json::field("kind", &AiPlannedSlide::kind),
                              json::field("title", &AiPlannedSlide::title),
                              json::field("body", &AiPlannedSlide::body),
                              json::field("bullets", &AiPlannedSlide::bullets),
                              json::field("scriptureReferences", &AiPlannedSlide::scripture_references),
                              json::field("quote", &AiPlannedSlide::quote),
                              json::field("attribution", &AiPlannedSlide::attribution),
                              json::field("speakerNotes", &AiPlannedSlide::speaker_notes),
                              json::field("emphasis", &AiPlannedSlide::emphasis),
                              json::field("scriptures", &AiPlannedSlide::scriptures).or_default({}),
                          });
    return ops;
}

// `warnings` may be missing and then reads as an empty list; title, objective and slides have no
// default.
json::TypeOps const& json_ops(json::Tag<AiDeckPlan>) {
    static json::TypeOps const ops = json::record<AiDeckPlan>(
        "AiDeckPlan", {
                          json::field("title", &AiDeckPlan::title),
                          json::field("objective", &AiDeckPlan::objective),
                          json::field("slides", &AiDeckPlan::slides),
                          json::field("warnings", &AiDeckPlan::warnings).or_default({}),
                      });
    return ops;
}

namespace {

// The member is a 32-bit number, wider than the permitted range, so a count such as 256 can be
// read first and then refused here with an error that names it. 255 and 0 pass.
Result<void> check_slide_count(AiPresentationRequest const& request) {
    if (request.slide_count > 255) return errors::slide_count_out_of_range(request.slide_count);
    return {};
}

}  // namespace

// The record table is wrapped with check_slide_count, so the range rule is part of reading the
// request and a command handler need not repeat it. Job id, topic, slide count and Bible version
// have no default; the remaining texts fall back to empty and the two switches to false.
json::TypeOps const& json_ops(json::Tag<AiPresentationRequest>) {
    static json::TypeOps const ops = json::checked<AiPresentationRequest>(
        json::record<AiPresentationRequest>(
            "AiPresentationRequest",
            {
                json::field("jobId", &AiPresentationRequest::job_id),
                json::field("topic", &AiPresentationRequest::topic),
                json::field("notes", &AiPresentationRequest::notes).or_default({}),
                json::field("audience", &AiPresentationRequest::audience).or_default({}),
                json::field("presentationType", &AiPresentationRequest::presentation_type).or_default({}),
                json::field("slideCount", &AiPresentationRequest::slide_count),
                json::field("bibleVersion", &AiPresentationRequest::bible_version),
                json::field("includeSpeakerNotes", &AiPresentationRequest::include_speaker_notes)
                    .or_default(false),
                json::field("highlightKeyPoints", &AiPresentationRequest::highlight_key_points)
                    .or_default(false),
                json::field("model", &AiPresentationRequest::model).or_default({}),
            }),
        check_slide_count);
    return ops;
}

// Job id, action and Bible version have no default. The content, the slide context, the
// presentation title and the model may be left out and then read as empty texts, so code that uses
// them has to cope with an empty value.
json::TypeOps const& json_ops(json::Tag<AiSlideEditRequest>) {
    static json::TypeOps const ops = json::record<AiSlideEditRequest>(
        "AiSlideEditRequest",
        {
            json::field("jobId", &AiSlideEditRequest::job_id),
            json::field("action", &AiSlideEditRequest::action),
            json::field("content", &AiSlideEditRequest::content).or_default({}),
            json::field("slideContext", &AiSlideEditRequest::slide_context).or_default({}),
            json::field("presentationTitle", &AiSlideEditRequest::presentation_title).or_default({}),
            json::field("bibleVersion", &AiSlideEditRequest::bible_version),
            json::field("model", &AiSlideEditRequest::model).or_default({}),
        });
    return ops;
}

// Unlike in AiDeckPlan, `warnings` has no default here, so the key belongs in the document even
// when the list is empty. The slide goes through the AiPlannedSlide table, including its optional
// `scriptures`.
json::TypeOps const& json_ops(json::Tag<AiSlideEditResult>) {
    static json::TypeOps const ops = json::record<AiSlideEditResult>(
        "AiSlideEditResult", {
                                 json::field("slide", &AiSlideEditResult::slide),
                                 json::field("warnings", &AiSlideEditResult::warnings),
                             });
    return ops;
}

}  // namespace qv
