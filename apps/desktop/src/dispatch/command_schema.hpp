#pragma once
// The command schema: every declared command with its mode, family, answer, argument record and
// reply type, every event the back end sends with its payload type (dispatch/event_table.hpp),
// and every named JSON type they use, as one JSON document for the page's generator
// (tools/command-driver --schema):
//
//     {"version": 1,
//      "commands": [{"name", "mode", "family", "answer", "args": [{"key", "type", "required"}],
//                    "reply"}, …],        // by name
//      "events": [{"name", "payload"}, …], // by name
//      "types": {"Name": description, …}}  // by name
//
// The type descriptions are those of json::schema_of (ortle/json/record/schema.hpp).

#include <string>

#include "dispatch/commands.hpp"
#include "dispatch/event_table.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

// The schema of the commands and of the events given (the program's: declared_events() of
// program/event_table.hpp).
json::SchemaNode command_schema(const CommandSet& commands, const std::vector<EventEntry>& events);

// Pretty text, two spaces per level, ending with a line break.
std::string command_schema_text(const CommandSet& commands, const std::vector<EventEntry>& events);

}  // namespace ortle::desktop
