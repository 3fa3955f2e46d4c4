// CommandCall and its argument readers live in command.hpp (every family includes
// it); this file pair holds the sentences they produce.
#pragma once

#include "commands/command.hpp"
