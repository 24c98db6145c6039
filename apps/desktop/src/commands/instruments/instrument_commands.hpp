#pragma once
// The built-in instruments command: the five instruments a track of source "instrument" can play,
// with their parameter tables. Synchronous; takes no managed state and never fails.

#include "answers/answer.hpp"
#include "dispatch/commands.hpp"

namespace ortle::desktop {

// [{"kind", "name", "params": [{"id", "label", "min", "max", "default", "unit"}…]}…] in list
// order; the tables' single-precision numbers widened to double (0.45 as 0.44999998807907104).
AnswerText builtin_instruments_answer();

// builtin_instruments.
void register_instrument_commands(CommandSet& commands);

}  // namespace ortle::desktop
