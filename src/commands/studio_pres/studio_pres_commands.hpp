// The presentation library family: decks and slide templates in their document
// tables. One row per command, sorted by name.
#pragma once

#include <span>

#include "commands/command.hpp"

namespace qv {

std::span<CommandEntry const> studio_pres_commands();

// Before any window can ask for anything: removes the deck picture folders
// (media/presentations/<uuid>) that belong to no stored deck and that no output,
// current or saved service, scene or other deck shows; the others stay.
void sweep_unused_deck_folders(AppState& state);

}  // namespace qv
