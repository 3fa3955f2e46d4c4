// The AI presentation sentences that carry a value.
#include "ai_presentations/ai_presentations_errors.hpp"

#include "base/sentence_text.hpp"

namespace qv::ai_presentations_errors {

using text::concat;

namespace {

// Gives the ending of a counted noun: nothing for exactly 1 and "s" for every other count, 0
// included, so 1 reads "1 key-point highlight" and 3 reads "3 key-point highlights".
std::string plural(std::size_t count) { return count == 1 ? "" : "s"; }

}  // namespace

std::string could_not_initialize(std::string_view reason) {
    return concat({"Could not initialize Quorvane AI: ", reason});
}

std::string request_failed(std::string_view reason) {
    return concat({"Quorvane AI request failed: ", reason});
}

std::string could_not_read(std::string_view reason) {
    return concat({"Could not read the Quorvane AI response: ", reason});
}

// The short form, for a status with no message to go with it; it closes its own sentence, so 503
// gives "(503)." at the end.
std::string rejected(long status) {
    return "Quorvane AI rejected the request (" + std::to_string(status) + ").";
}

// Places the message after the status unchanged and adds no full stop, so the sentence ends
// however the message ends.
std::string rejected(long status, std::string_view message) {
    return concat({"Quorvane AI rejected the request (", std::to_string(status), "): ", message});
}

std::string topic_too_long(std::size_t max_chars) {
    return "Topic and notes must be under " + std::to_string(max_chars) + " characters.";
}

// The lower bound of 3 is fixed in the wording while the upper one is passed in, so a change of
// the minimum has to be made here as well.
std::string slide_count_out_of_range(unsigned max_slides) {
    return "Choose between 3 and " + std::to_string(max_slides) + " slides.";
}

std::string invalid_plan(std::string_view reader_message) {
    return concat({"Quorvane AI returned an invalid presentation plan: ", reader_message});
}

std::string edit_context_too_long(std::size_t max_chars) {
    return "Slide editing context must be under " + std::to_string(max_chars) + " characters.";
}

std::string invalid_slide(std::string_view reader_message) {
    return concat({"Quorvane AI returned invalid slide content: ", reader_message});
}

std::string plan_emphasis_ignored(std::size_t count) {
    return "Ignored " + std::to_string(count) + " key-point highlight" + plural(count) +
           " that did not exactly match visible slide text.";
}

std::string edit_emphasis_ignored(std::size_t count) {
    return "Ignored " + std::to_string(count) + " key-point highlight" + plural(count) +
           " that did not exactly match the edited text.";
}

// Both counts are integers that convert silently, so swapped arguments would still compile. The
// first is what came back and the second what was asked for: (7, 10) gives "returned 7 slides
// instead of the requested 10."
std::string slide_count_differs(std::size_t returned, unsigned requested) {
    return "Quorvane AI returned " + std::to_string(returned) + " slides instead of the requested " +
           std::to_string(requested) + ".";
}

// The 10 in the wording is the limit that range_over_ten applies in the content rules (last minus
// first above 9); the two have to change together.
std::string scripture_range_too_long(std::string_view reference) {
    return concat(
        {"Could not verify '", reference, "': generated Scripture ranges are limited to 10 verses."});
}

std::string scripture_not_found(std::string_view reference, std::string_view version) {
    return concat(
        {"Could not verify '", reference, "' in ", version, "; it was not inserted as Scripture text."});
}

std::string quote_replaced(std::string_view attribution, std::string_view version) {
    return concat({"The quote attributed to '", attribution, "' is not the text of that passage in ", version,
                   "; the slide shows the passage from ", version, " instead."});
}

std::string quote_not_verified(std::string_view attribution, std::string_view version) {
    return concat({"Could not verify the quote attributed to '", attribution, "' in ", version,
                   "; check its words before showing it."});
}

// `kept` is the number of verses left after the cut, not the number dropped. The content rules
// pass MAX_VERIFIED_VERSES, so a chapter of 36 verses reads "Only the first 10 verses".
std::string scripture_cut(std::string_view reference, std::size_t kept) {
    return concat({"Only the first ", std::to_string(kept), " verses of '", reference,
                   "' were inserted as Scripture text."});
}

}  // namespace qv::ai_presentations_errors
