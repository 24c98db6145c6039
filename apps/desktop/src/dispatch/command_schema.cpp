/*
 * Builds one JSON document describing the commands and events it is given, and the pretty text of
 * it. A single writer gathers the named types while the two loops ask handlers and events for
 * their schemas.
 */
#include "dispatch/command_schema.hpp"

#include <cstddef>

namespace ortle::desktop {

// Nothing is sorted here: entries keep the order of the given set and vector, so the order by name
// rests on the caller.
json::SchemaNode command_schema(const CommandSet& commands, const std::vector<EventEntry>& events) {
    using json::SchemaNode;
    json::SchemaWriter types;
    SchemaNode list = SchemaNode::array();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandSet::Command& c = commands.at(i);
        list.push(SchemaNode::object()
                      .set("name", SchemaNode::text(c.declaration.name))
                      .set("mode", SchemaNode::text(mode_identifier(c.declaration.mode)))
                      .set("family", SchemaNode::text(family_identifier(c.declaration.family)))
                      .set("answer", SchemaNode::text(answer_identifier(c.declaration.answer)))
                      .set("writes", SchemaNode::text(writes_identifier(writes_of(c.declaration))))
                      .set("args", c.handler.arguments_schema(types))
                      .set("reply", c.handler.reply_schema(types)));
    }
    SchemaNode event_list = SchemaNode::array();
    for (const EventEntry& e : events)
        event_list.push(SchemaNode::object().set("name", SchemaNode::text(e.name)).set("payload", e.payload(types)));
    // The type table is read after both loops; taken earlier, it would lack a type first met in an
    // event's payload.
    return SchemaNode::object()
        .set("version", SchemaNode::integer(1))
        .set("commands", std::move(list))
        .set("events", std::move(event_list))
        .set("types", types.types_node());
}

std::string command_schema_text(const CommandSet& commands, const std::vector<EventEntry>& events) {
    std::string text = json::write_pretty(command_schema(commands, events));
    text += '\n';
    return text;
}

}  // namespace ortle::desktop
