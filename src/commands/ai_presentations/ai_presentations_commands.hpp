// The AI presentation family: deck plans, one-slide edits and their cancellation.
// Each job sends one request to the AI gateway, checks the answer with the content
// rules and verifies its Scripture against the local Bible; nothing is stored. One
// row per command, sorted by name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.hpp"
#include "model/ai_deck_plan.hpp"

namespace qv {

class BibleStore;

std::span<CommandEntry const> ai_presentations_commands();

// The prompts of a deck plan and of a slide edit (the request already checked).
std::string deck_plan_system_prompt();
std::string deck_plan_user_prompt(AiPresentationRequest const& request);
std::string slide_edit_system_prompt();
std::string slide_edit_user_prompt(AiSlideEditRequest const& request);

// Everything a deck plan goes through after the gateway answered: the strict read of the
// answer text, the request's flags, the emphasis filter, the plan checks and the
// verification of its Scripture in the request's translation.
Result<AiDeckPlan> check_deck_plan_answer(std::string_view text, AiPresentationRequest const& request,
                                          BibleStore& bible);

// The first failure sentence of a plan, or none; may add the slide-count warning.
std::optional<std::string> validate_deck_plan(AiDeckPlan& plan, unsigned requested_slides);

// Empties the speaker notes and the emphasis that the request did not ask for.
void strip_unrequested(std::vector<AiPlannedSlide>& slides, bool speaker_notes, bool emphasis);

// Filters every slide's emphasis and adds one warning with the total removed.
void filter_plan_emphasis(AiDeckPlan& plan);

}  // namespace qv
