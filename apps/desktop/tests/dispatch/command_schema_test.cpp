// The command schema printed for the page's generator: valid JSON in the documented layout,
// every declared command and every declared event once and in name order, every reference
// resolved, and the argument and reply shapes of a few known commands and the payload types of
// a few known events.
#include "app/document_names.hpp"
#include "dispatch/command_schema.hpp"
#include "program/event_table.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "test_program.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace command_schema_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

// Every "ref" name inside a description.
void collect_refs(const json::Value& v, std::set<std::string>& out) {
    // Walks objects and arrays and stops at plain values. A ref is noted by name and not followed,
    // so types that refer to each other cannot make this run forever.
    if (const json::Object* o = v.as_object()) {
        const json::Value* kind = o->find("kind");
        // "kind" may be absent or hold something other than text, so both are checked before the
        // comparison. A description of kind "ref" is expected to carry its name as text.
        if (kind && kind->as_string() && *kind->as_string() == "ref")
            out.insert(*o->find("name")->as_string());
        for (const auto& [k, member] : *o)
            collect_refs(member, out);
    } else if (const json::Array* a = v.as_array()) {
        for (const json::Value& item : *a)
            collect_refs(item, out);
    }
}

// The places inside a description whose kind is "any" (a value no codec describes), each as its
// path from `at` (a field or argument by its key, another item by its index).
void collect_undescribed(const json::Value& v, const std::string& at, std::vector<std::string>& out) {
    // Goes through the tree as collect_refs does, but builds up the path on the way down so that a
    // failure can say where the open value is.
    if (const json::Object* o = v.as_object()) {
        const json::Value* kind = o->find("kind");
        // Records the place and still goes on into the members, so one run reports the open values
        // below it as well.
        if (kind && kind->as_string() && *kind->as_string() == "any") out.push_back(at);
        for (const auto& [k, member] : *o)
            collect_undescribed(member, at + "." + k, out);
    } else if (const json::Array* a = v.as_array()) {
        for (std::size_t i = 0; i < a->size(); ++i) {
            // Only an object can have a key, so the kind of item is checked before get() is
            // called. Items without a text key fall back to their index.
            const json::Value* key = (*a)[i].is_object() ? (*a)[i].get("key") : nullptr;
            const std::string step = key && key->as_string() ? *key->as_string() : std::to_string(i);
            // For example, the type of split_clip's argument "at" has the path
            // split_clip.args[at].type, which stays the same when arguments are added before it.
            collect_undescribed((*a)[i], at + "[" + step + "]", out);
        }
    }
}

// The result points into the schema given, so the parsed document must outlive it. Null means that
// no command has that name, and callers assert on that before they use it.
const json::Value* command_named(const json::Value& schema, std::string_view name) {
    for (const json::Value& c : *schema.get("commands")->as_array())
        if (*c.get("name")->as_string() == name)
            return &c;
    return nullptr;
}

// A missing part becomes a word that is not JSON, so a comparison fails with a readable message
// instead of reading through a null pointer.
std::string compact(const json::Value* v) {
    return v ? json::write_compact(*v) : "absent";
}

// The text as a value tree writes it (keys sorted), to compare with the parsed schema's parts.
std::string sorted(const std::string& text) {
    // If the expected text itself is not valid JSON, the failure is recorded here with the text,
    // and the text is returned unchanged so that the test can go on.
    auto v = json::parse_text(text);
    EXPECT_TRUE(v) << text;
    return v ? json::write_compact(*v) : text;
}

} // namespace

// Checks the layout on the raw text and the content on the parsed tree, because parsing loses the
// order of the keys.
TEST(CommandSchema, IsOneJsonDocumentNamingEveryCommandOnceInNameOrder) {
    dt::TestProgram t;
    // A reference into the test program, which therefore has to live as long as the test uses the
    // commands.
    const CommandSet& commands = t.program().commands();
    const std::string text = command_schema_text(commands, declared_events());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" check, spaces and line breaks included.
    EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"commands\": [", 0), 0u) << text.substr(0, 80);
    auto parsed = json::parse_text(text);
    ASSERT_TRUE(parsed) << parsed.error();
    const json::Value& schema = *parsed;
    EXPECT_EQ(compact(schema.get("version")), "1");

    const json::Array& list = *schema.get("commands")->as_array();
    ASSERT_EQ(list.size(), commands.size());
    // A fixed count beside the comparison with the set: a command that drops out of the program
    // would shrink both sides of the check above, and only this number would notice. It has to be
    // changed whenever a command is added or removed.
    ASSERT_EQ(list.size(), 347u);
    std::vector<std::string> names;
    for (const json::Value& c : list)
        names.push_back(*c.get("name")->as_string());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A sorted list may still hold equal neighbours, so a set, which drops repeats, must come out
    // at the same size.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // The schema keeps the command set's own order, so the set must be in name order too.
    for (std::size_t i = 0; i < commands.size(); ++i)
        EXPECT_EQ(names[i], commands.at(i).declaration.name);

    // Each command in the documented key order; every key of its arguments once.
    for (const json::Value& c : list) {
        SCOPED_TRACE(*c.get("name")->as_string());
        std::set<std::string> keys;
        for (const json::Value& a : *c.get("args")->as_array()) {
            // insert() reports false for a key already in the set, which is how a repeated
            // argument shows up.
            EXPECT_TRUE(keys.insert(*a.get("key")->as_string()).second);
            // as_bool() gives a pointer, so this asks whether the value is a boolean at all. Both
            // true and false pass.
            EXPECT_NE(a.get("required")->as_bool(), nullptr);
            EXPECT_TRUE(a.get("type")->is_object());
        }
        EXPECT_TRUE(c.get("reply")->is_object());
        const std::string mode = *c.get("mode")->as_string();
        EXPECT_TRUE(mode == "sync" || mode == "async");
        const std::string answer = *c.get("answer")->as_string();
        EXPECT_TRUE(answer == "plain" || answer == "view" || answer == "blocking");
        const std::string writes = *c.get("writes")->as_string();
        EXPECT_TRUE(writes == "nothing" || writes == "document" || writes == "project");
        // A command that answers with the document view must be declared as writing the document.
        // The reverse is not asked: a command may write the document and answer in another way.
        if (answer == "view") {
            EXPECT_EQ(writes, "document") << *c.get("name")->as_string();
        }
    }
    // The order of the keys is read from the text of one command, taken as an example.
    const auto at = text.find("\"name\": \"split_clip\"");
    ASSERT_NE(at, std::string::npos);
    // Cut from the name up to the reply, so that keys of the commands that follow cannot be found
    // by mistake.
    const std::string entry = text.substr(at, text.find("\"reply\"", at) - at);
    std::size_t last = 0;
    for (const char* key : {"\"name\"", "\"mode\"", "\"family\"", "\"answer\"", "\"args\""}) {
        const auto k = entry.find(key);
        ASSERT_NE(k, std::string::npos) << key;
        // Each key must start no earlier than the one before it. The name is at position 0 of the
        // cut, which is why equal is allowed.
        EXPECT_GE(k, last) << key;
        last = k;
    }

    // Every reference names a type of "types", and every type there is referred to (by a
    // command or an event).
    std::set<std::string> refs;
    collect_refs(*schema.get("commands"), refs);
    collect_refs(*schema.get("events"), refs);
    // Starts from what commands and events refer to and adds what the types themselves refer to,
    // since a type may be used only inside another one.
    std::set<std::string> reached = refs;
    const json::Object& types = *schema.get("types")->as_object();
    // One pass is enough: each type in the table is visited here, so nested references need no
    // following.
    for (const auto& [name, description] : types)
        collect_refs(description, reached);
    for (const std::string& r : reached)
        EXPECT_NE(types.find(r), nullptr) << r;
    std::set<std::string> named;
    for (const auto& [name, description] : types) {
        named.insert(name);
        // A type states its name twice, as its key in the table and inside its description, and
        // the two must agree.
        EXPECT_EQ(compact(description.get("name")), "\"" + name + "\"");
    }
    // Equality works both ways: a reference without a type fails, and so does a type that nothing
    // refers to.
    EXPECT_EQ(named, reached);
}

// Every argument, reply, payload and named type is described: a value left open on purpose is
// "json" (any JSON value, carried through), never "any" (a reply written as text the schema
// cannot see, or a codec that does not describe itself).
TEST(CommandSchema, LeavesNoValueUndescribed) {
    dt::TestProgram t;
    auto parsed = json::parse_text(command_schema_text(t.program().commands(), declared_events()));
    ASSERT_TRUE(parsed) << parsed.error();
    // One list for commands, events and types, so a single failure shows all the open places
    // together.
    std::vector<std::string> undescribed;
    for (const json::Value& c : *parsed->get("commands")->as_array())
        collect_undescribed(c, *c.get("name")->as_string(), undescribed);
    for (const json::Value& e : *parsed->get("events")->as_array())
        collect_undescribed(e, *e.get("name")->as_string(), undescribed);
    // The types need a walk of their own, because a reference in a command or event is not
    // followed into the table.
    for (const auto& [name, description] : *parsed->get("types")->as_object())
        collect_undescribed(description, name, undescribed);
    // Compared with an empty list rather than asked whether it is empty, so that a failure prints
    // the paths.
    EXPECT_EQ(undescribed, std::vector<std::string>{});
}

TEST(CommandSchema, NamesEveryDeclaredEventOnceInNameOrderAfterTheCommands) {
    dt::TestProgram t;
    const std::string text = command_schema_text(t.program().commands(), declared_events());
    // The line break and the two spaces tie the search to the outermost keys, so a deeper key of
    // the same name is not taken for one.
    EXPECT_LT(text.find("\n  \"commands\": ["), text.find("\n  \"events\": ["));
    EXPECT_LT(text.find("\n  \"events\": ["), text.find("\n  \"types\": {"));
    auto parsed = json::parse_text(text);
    ASSERT_TRUE(parsed) << parsed.error();
    const json::Array& list = *parsed->get("events")->as_array();
    ASSERT_EQ(list.size(), declared_events().size());
    // The fixed count catches an event lost from the table itself, which the comparison above
    // cannot see. It changes with each event added or removed.
    EXPECT_EQ(list.size(), 23u);
    std::vector<std::string> names;
    for (const json::Value& e : list) {
        ASSERT_TRUE(e.is_object());
        // Exactly two members, the name and the payload, which are both read below.
        EXPECT_EQ(e.as_object()->size(), 2u);
        names.push_back(*e.get("name")->as_string());
        EXPECT_TRUE(e.get("payload")->is_object()) << names.back();
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    struct Case {
        std::string event;
        std::string payload;
    };
    // An event without data is described as null and not left out, as audio-status shows. Payloads
    // with a type of their own are references, while plain text is described in place.
    const Case cases[] = {
        {"document-changed", R"({"kind":"ref","name":"DocumentChanged"})"},
        {"audio-status", R"({"kind":"null"})"},
        {"controller-error", R"({"kind":"string"})"},
        {"preset-imported", R"({"kind":"ref","name":"ImportedPreset"})"},
        {"transport", R"({"kind":"ref","name":"TransportSnapshot"})"},
        {"session-recorded", R"({"kind":"ref","name":"SessionRecordOutcome"})"},
        {"controller-practice", R"({"kind":"ref","name":"PracticeRequest"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        const auto at = std::find(names.begin(), names.end(), c.event);
        ASSERT_NE(at, names.end());
        // The names were collected in the order of the list, so a position in one is the position
        // in the other.
        EXPECT_EQ(compact(list[static_cast<std::size_t>(at - names.begin())].get("payload")), sorted(c.payload));
    }
    const json::Object& types = *parsed->get("types")->as_object();
    // The two shapes of a finished slot recording, told apart by their fields; the block of a
    // practice action only when there is one.
    ASSERT_NE(types.find("SessionRecordOutcome"), nullptr);
    // Untagged means that the value holds no field telling which alternative it is, so a reader
    // has to go by the fields it finds.
    EXPECT_EQ(compact(types.find("SessionRecordOutcome")),
              sorted(R"({"kind":"variant","name":"SessionRecordOutcome","tagging":"untagged","alternatives":[)"
                     R"({"name":"recorded","shape":"fields","type":{"kind":"ref","name":"SessionRecorded"}},)"
                     R"({"name":"refused","shape":"fields","type":{"kind":"ref","name":"SessionRecordRefused"}}]})"));
    ASSERT_NE(types.find("PracticeRequest"), nullptr);
    // The block is both nullable and not required, so a reader must cope with it being absent. The
    // action is always there.
    EXPECT_EQ(compact(types.find("PracticeRequest")->get("fields")),
              sorted(R"([{"key":"action","type":{"kind":"string"},"required":true},)"
                     R"({"key":"block","type":{"kind":"nullable","type":{"kind":"integer"}},"required":false}])"));
}

// Uses three made-up events instead of the declared ones, so the expected text can be written out
// in full and does not change when the program gains an event.
TEST(CommandSchema, ListsTheEventsGivenWithTheirTypesAmongTheCommandsTypes) {
    dt::TestProgram t;
    // One of each sort: no payload, a payload with a named type, and a list of plain values that
    // needs no entry among the types.
    const std::vector<EventEntry> events{event_entry(declare_event<void>("a-null")),
                                         event_entry(declare_event<DocumentChanged>("b-doc")),
                                         event_entry(declare_event<std::vector<std::string>>("c-texts"))};
    auto parsed = json::parse_text(command_schema_text(t.program().commands(), events));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(compact(parsed->get("events")),
              sorted(R"([{"name":"a-null","payload":{"kind":"null"}},)"
                     R"({"name":"b-doc","payload":{"kind":"ref","name":"DocumentChanged"}},)"
                     R"({"name":"c-texts","payload":{"kind":"array","items":{"kind":"string"}}}])"));
    // A type of an event stands in the shared table, once.
    ASSERT_NE(parsed->get("types")->get("DocumentChanged"), nullptr);
    // The type must not be entered a second time under a numbered name.
    EXPECT_EQ(parsed->get("types")->get("DocumentChanged2"), nullptr);
}

// Pins a few commands in full, chosen for their different shapes: with and without arguments,
// synchronous and not, answering with the view, a list, null or a value that may be null.
TEST(CommandSchema, KnownCommandsHaveTheirArgumentsAndReplies) {
    dt::TestProgram t;
    auto parsed = json::parse_text(command_schema_text(t.program().commands(), declared_events()));
    ASSERT_TRUE(parsed);
    struct Case {
        std::string command;
        std::string head; // name, mode, family, answer
        std::string args;
        std::string reply;
    };
    // Shared by the commands that answer with the document view.
    const std::string view = R"({"kind":"ref","name":"DocumentView"})";
    const Case cases[] = {
        {"split_clip", R"(["split_clip","async","Arrangement","view"])",
         R"([{"key":"track","type":{"kind":"string"},"required":true},)"
         R"({"key":"clip","type":{"kind":"string"},"required":true},)"
         R"({"key":"at","type":{"kind":"number"},"required":true}])",
         view},
        {"open_url", R"(["open_url","sync","Shell","plain"])",
         R"([{"key":"url","type":{"kind":"string"},"required":true}])", R"({"kind":"null"})"},
        {"midi_outputs", R"(["midi_outputs","async","Playback","plain"])", "[]",
         R"({"kind":"array","items":{"kind":"string"}})"},
        {"set_midi_notes", R"(["set_midi_notes","async","MidiTracks","view"])",
         R"([{"key":"clip","type":{"kind":"string"},"required":true},)"
         R"({"key":"notes","type":{"kind":"array","items":{"kind":"ref","name":"MidiNote"}},"required":true},)"
         R"({"key":"cc","type":{"kind":"nullable","type":{"kind":"array","items":{"kind":"ref","name":"MidiCc"}}},"required":false}])",
         view},
        {"collab_receive", R"(["collab_receive","sync","Collaboration","view"])", "", ""},
        {"current_document", R"(["current_document","async","OpenDocument","plain"])", "[]",
         R"({"kind":"nullable","type":{"kind":"ref","name":"DocumentView"}})"},
        {"add_bus", R"(["add_bus","async","Tracks","view"])",
         R"([{"key":"name","type":{"kind":"string"},"required":true},)"
         R"({"key":"kind","type":{"kind":"ref","name":"BusKind"},"required":true}])",
         view},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const json::Value* command = command_named(*parsed, c.command);
        ASSERT_NE(command, nullptr);
        // Puts four values of the command into one list, so that one comparison covers them and a
        // failure shows them side by side.
        const std::string head = "[" + compact(command->get("name")) + "," + compact(command->get("mode")) +
                                 "," + compact(command->get("family")) + "," +
                                 compact(command->get("answer")) + "]";
        EXPECT_EQ(head, c.head);
        // A case may leave the arguments or the reply unchecked by giving no text. To say that a
        // command takes no arguments it has to give "[]".
        if (!c.args.empty()) {
            EXPECT_EQ(compact(command->get("args")), sorted(c.args));
        }
        if (!c.reply.empty()) {
            EXPECT_EQ(compact(command->get("reply")), sorted(c.reply));
        }
    }
    // collab_receive takes its change as any JSON value, open on purpose.
    const json::Value* receive = command_named(*parsed, "collab_receive");
    ASSERT_NE(receive, nullptr);
    // Stays false when there is no argument called "change", so a renamed or missing argument
    // fails just as a wrong type does.
    bool change_is_any = false;
    for (const json::Value& a : *receive->get("args")->as_array())
        if (compact(a.get("key")) == "\"change\"")
            change_is_any = compact(a.get("type")) == R"({"kind":"json"})";
    EXPECT_TRUE(change_is_any);
    // The document view and the bus kinds are described among the types.
    const json::Object& types = *parsed->get("types")->as_object();
    ASSERT_NE(types.find("DocumentView"), nullptr);
    // The view is a record, a type with fields. Its fields are not listed here, so a new one does
    // not break this test.
    EXPECT_EQ(compact(types.find("DocumentView")->get("kind")), "\"record\"");
    ASSERT_NE(types.find("BusKind"), nullptr);
}

}  // namespace command_schema_test
