#pragma once
// The program's list of every event the back end sends: the composition root knows each event's
// owner, so the list lives here and is handed to the command schema (dispatch/command_schema.hpp).

#include <vector>

#include "dispatch/event_table.hpp"

namespace ortle::desktop {

// The back end's events, in ascending byte order of their names.
const std::vector<EventEntry>& declared_events();

}  // namespace ortle::desktop
