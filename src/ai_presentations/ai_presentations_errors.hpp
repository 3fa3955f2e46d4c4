// The sentences of the AI deck-plan and slide-edit commands: the gateway call, the
// request checks and the content rules. None of them repeats the access token.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::ai_presentations_errors {

// The gateway call.
inline constexpr std::string_view MODEL_INVALID = "The Quorvane AI model name is invalid.";
// "Could not initialize Quorvane AI: <reason>"
std::string could_not_initialize(std::string_view reason);
// "Quorvane AI request failed: <reason>"
std::string request_failed(std::string_view reason);
// "Could not read the Quorvane AI response: <reason>"
std::string could_not_read(std::string_view reason);
// A whole sentence for use as it stands, unlike could_not_read, which needs a reason to finish it.
inline constexpr std::string_view UNREADABLE_RESPONSE = "Quorvane AI returned an unreadable response.";
// "Quorvane AI rejected the request (<status>)." or "... (<status>): <message>"
std::string rejected(long status);
std::string rejected(long status, std::string_view message);
// A fragment without capital or full stop, worded to follow a prefix that ends in a colon. Its "2
// MiB" repeats MAX_AI_REPLY_BYTES (2 shifted left by 20, or 2,097,152 bytes), so a new ceiling
// needs new words here.
inline constexpr std::string_view REPLY_TOO_LARGE_REASON = "the response was too large (more than 2 MiB)";

// Deck plans.
inline constexpr std::string_view PLAN_JOB_INVALID = "Invalid generation job identifier.";
inline constexpr std::string_view TOPIC_MISSING = "Enter a presentation topic.";
std::string topic_too_long(std::size_t max_chars);
std::string slide_count_out_of_range(unsigned max_slides);
inline constexpr std::string_view BIBLE_VERSION_MISSING = "Choose an installed Bible version.";
// Deck plans and slide edits share one job registry, so an id held by a running slide edit is
// taken for a deck plan too. Each command keeps its own sentence for that case.
inline constexpr std::string_view PLAN_JOB_RUNNING =
    "A generation job with this identifier is already running.";
// The gateway call takes the cancel sentence from its caller, which is why deck plans and slide
// edits each have one.
inline constexpr std::string_view PLAN_CANCELLED = "Presentation generation cancelled.";
inline constexpr std::string_view NO_PLAN = "Quorvane AI did not return a presentation plan.";
std::string invalid_plan(std::string_view reader_message);
inline constexpr std::string_view PLAN_EMPTY = "The generated plan is empty.";
inline constexpr std::string_view PLAN_TITLE_TOO_LONG =
    "The generated presentation title or objective is too long.";
inline constexpr std::string_view PLAN_TOO_MANY_SLIDES = "The generated plan contains too many slides.";
inline constexpr std::string_view PLAN_NO_TITLE_SLIDE =
    "The generated plan does not begin with a title slide.";

// Slide edits.
inline constexpr std::string_view EDIT_JOB_INVALID = "Invalid AI editing job identifier.";
inline constexpr std::string_view EDIT_ACTION_UNSUPPORTED = "Unsupported AI editing action.";
inline constexpr std::string_view EDIT_NO_TEXT = "The slide does not contain text for AI editing.";
std::string edit_context_too_long(std::size_t max_chars);
inline constexpr std::string_view EDIT_JOB_RUNNING = "An AI job with this identifier is already running.";
inline constexpr std::string_view EDIT_CANCELLED = "AI slide editing cancelled.";
inline constexpr std::string_view NO_EDITED_SLIDE = "Quorvane AI did not return an edited slide.";
std::string invalid_slide(std::string_view reader_message);
inline constexpr std::string_view NO_SPEAKER_NOTES = "Quorvane AI did not return speaker notes.";
inline constexpr std::string_view NO_EDITED_TEXT = "Quorvane AI did not return edited slide text.";
inline constexpr std::string_view NO_BULLETS = "Quorvane AI did not return a bullet list.";
inline constexpr std::string_view REGENERATED_UNVERIFIED =
    "The regenerated slide did not contain a locally verified Scripture reference.";

// Content rules.
inline constexpr std::string_view UNSUPPORTED_KIND = "The generated content has an unsupported slide type.";
// Given when a slide of a kind other than "scripture" carries even one reference, before any
// reference is looked up.
inline constexpr std::string_view MISPLACED_SCRIPTURE =
    "The generated content placed Scripture references on a non-Scripture slide.";
// The test behind it is a bare "<", so ordinary text such as "3 < 5" is refused with this sentence
// too.
inline constexpr std::string_view MARKUP = "The generated content contains unsupported markup.";
// Concerns the number of entries, not their length: more than 5 bullets, 3 Scripture references or
// 8 emphasis items on one slide. These numbers live in validate_slide_content and are not repeated
// in the wording.
inline constexpr std::string_view OVER_COUNT_LIMITS = "The generated content exceeds the content limits.";
inline constexpr std::string_view OVER_LENGTH_LIMITS =
    "The generated content contains text that exceeds the limits.";

// Warnings.
std::string plan_emphasis_ignored(std::size_t count);
// Differs from the plan's warning only in its ending, since an edit is compared with the edited
// text rather than with a whole slide.
std::string edit_emphasis_ignored(std::size_t count);
std::string slide_count_differs(std::size_t returned, unsigned requested);
std::string scripture_range_too_long(std::string_view reference);
// Tells of a reference for which the lookup gave no verses. The other references of the slide are
// still handled.
std::string scripture_not_found(std::string_view reference, std::string_view version);
// Unlike the two warnings above, this one goes with a passage that was inserted, only shortened.
std::string scripture_cut(std::string_view reference, std::size_t kept);
// A quote whose attribution names a verse that the quoted words are not.
std::string quote_replaced(std::string_view attribution, std::string_view version);
// Goes with a quote that was left unchanged, whereas quote_replaced goes with one whose words were
// exchanged for the passage.
std::string quote_not_verified(std::string_view attribution, std::string_view version);

}  // namespace qv::ai_presentations_errors
