#pragma once
// Every event the back end sends (app/events.hpp), by name, with the description of its payload,
// for the command schema's "events" (command_schema.hpp). A declaration beside its owner is
// listed in program/event_table.cpp (`declared_events`, program/event_table.hpp); the page's generator types the page's listeners from that list, and
// its test finds every declare_event in the sources on it.

#include <string_view>
#include <type_traits>
#include <vector>

#include "app/events.hpp"
#include "ortle/json/record/schema.hpp"

namespace ortle::desktop {

// The description of a payload type: null for void, else the type's.
template <class Payload>
json::SchemaNode payload_schema(json::SchemaWriter& s) {
    if constexpr (std::is_void_v<Payload>) return json::SchemaNode::of_kind("null");
    else return json::schema_of<Payload>(s);
}

struct EventEntry {
    std::string_view name;
    json::SchemaNode (*payload)(json::SchemaWriter&) = nullptr;
};

template <class Payload>
constexpr EventEntry event_entry(const Event<Payload>& event) {
    return {event.name, &payload_schema<Payload>};
}

}  // namespace ortle::desktop
