// The AI presentation family: deck plans, one-slide edits and their cancellation.
// Each job sends one request to the AI gateway, checks the answer with the content
// rules and verifies its Scripture against the local Bible; nothing is stored. One
// row per command, sorted by name.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "commands/command.hpp"
#include "model/ai_deck_plan.hpp"

namespace qv {

std::span<CommandEntry const> ai_presentations_commands();

// The prompts of a deck plan and of a slide edit (the request already checked).
std::string deck_plan_system_prompt();
std::string deck_plan_user_prompt(AiPresentationRequest const& request);
std::string slide_edit_system_prompt();
std::string slide_edit_user_prompt(AiSlideEditRequest const& request);

// The first failure sentence of a plan, or none; may add the slide-count warning.
std::optional<std::string> validate_deck_plan(AiDeckPlan& plan, unsigned requested_slides);

// Empties the speaker notes and the emphasis that the request did not ask for.
void strip_unrequested(std::vector<AiPlannedSlide>& slides, bool speaker_notes, bool emphasis);

// Filters every slide's emphasis and adds one warning with the total removed.
void filter_plan_emphasis(AiDeckPlan& plan);

}  // namespace qv
