// Every declared command's own decoding, with cases derived from its declaration: each required
// argument missing, each argument of the wrong type, and a key given twice, refused with the
// argument error's sentences before any body runs. Arguments before the one under test get a
// value their type accepts, where the declared type gives one.
#include "dispatch/command_schema.hpp"
#include "dispatch/commands.hpp"
#include "ortle/json/read/repeated_keys.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "test_program.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace declared_arguments_test {

using namespace ortle;
using namespace ortle::desktop;
namespace dt = ortle::desktop::testing;

namespace {

std::string kind_of(const json::SchemaNode& t) {
    return t.get("kind")->as_text();
}

// A JSON text the described type reads, where one is plain to give; none otherwise.
std::optional<std::string> accepted_value(const json::SchemaNode& t, const json::SchemaWriter& s) {
    const std::string kind = kind_of(t);
    if (kind == "nullable")
        return "null";
    if (kind == "bool")
        return "false";
    if (kind == "integer" || kind == "number")
        return "0";
    if (kind == "string")
        return "\"\"";
    if (kind == "array")
        return "[]";
    if (kind == "map")
        return "{}";
    if (kind == "ref") {
        const json::SchemaNode& named = s.types().at(t.get("name")->as_text());
        if (kind_of(named) == "enum")
            return "\"" + named.get("values")->items().front().as_text() + "\"";
    }
    return std::nullopt;
}

// A value of the wrong type for the described type, and how the refusal names what it found;
// none for a type that takes any value.
struct Wrong {
    std::string json;
    std::string found;
};
std::optional<Wrong> wrong_value(const json::SchemaNode& t) {
    std::string kind = kind_of(t);
    if (kind == "nullable")
        return wrong_value(*t.get("type"));
    if (kind == "any" || kind == "json")
        return std::nullopt;
    if (kind == "string" || kind == "ref")
        return Wrong{"true", "boolean `true`"};
    return Wrong{"\"wrong\"", "string \"wrong\""};
}

struct Argument {
    std::string key;
    json::SchemaNode type;
    bool required;
};

std::vector<Argument> arguments_of(const json::SchemaNode& command) {
    std::vector<Argument> out;
    for (const json::SchemaNode& a : command.get("args")->items())
        out.push_back({a.get("key")->as_text(), *a.get("type"), a.get("required")->as_flag()});
    return out;
}

} // namespace

TEST(DeclaredArguments, EveryCommandRefusesMissingWrongAndRepeatedArguments) {
    dt::TestProgram t;
    const CommandSet& commands = t.program().commands();
    json::SchemaWriter types;
    std::size_t missing_cases = 0, wrong_cases = 0;
    ASSERT_EQ(commands.size(), 347u);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const CommandSet::Command& c = commands.at(i);
        const std::string name(c.declaration.name);
        SCOPED_TRACE(name);
        json::SchemaNode record = json::SchemaNode::object().set("args", c.handler.arguments_schema(types));
        const std::vector<Argument> args = arguments_of(record);
        const auto head = [&](std::string_view key) {
            return "invalid args `" + std::string(key) + "` for command `" + name + "`: ";
        };
        const auto decode = [&](const std::string& text) {
            auto parsed = json::parse_text(text);
            EXPECT_TRUE(parsed) << text;
            const Payload payload = parsed ? *parsed : json::Value();
            const json::RepeatsUnder repeats = json::repeated_keys_under(R"({"args":)" + text + "}", "args");
            return c.handler.decode(name, payload, t.program().app(), repeats.within);
        };

        // The earlier arguments hold accepted values; the one under test is missing, then wrong.
        std::string before;
        for (const Argument& a : args) {
            const std::string open = before.empty() ? "{" : "{" + before + ",";
            if (a.required) {
                EXPECT_EQ(decode((before.empty() ? "{" : "{" + before) + "}"),
                          head(a.key) + "command " + name + " missing required key " + a.key);
                ++missing_cases;
            }
            if (const auto wrong = wrong_value(a.type)) {
                const auto refused = decode(open + "\"" + a.key + "\":" + wrong->json + "}");
                ASSERT_TRUE(refused) << a.key;
                const std::string invalid_type =
                    head(a.key) + "invalid type: " + wrong->found + ", expected ";
                const std::string untagged = head(a.key) + "data did not match any variant of untagged enum ";
                EXPECT_TRUE(refused->rfind(invalid_type, 0) == 0 || refused->rfind(untagged, 0) == 0)
                    << *refused;
                ++wrong_cases;
            }
            const auto accepted = accepted_value(a.type, types);
            if (!accepted)
                break;
            before += (before.empty() ? "" : ",") + ("\"" + a.key + "\":" + *accepted);
        }

        // A key given twice: an argument the command takes, and one it does not.
        const std::string repeated = args.empty() ? "zz" : args.front().key;
        EXPECT_EQ(decode("{\"" + repeated + "\":null,\"" + repeated + "\":null}"),
                  head(repeated) + "duplicate field `" + repeated + "`");
        EXPECT_EQ(decode(R"({"zz":{"x":1,"x":2}})"), head("zz") + "duplicate field `x`");
    }
    // The derived cases reach far beyond the first argument of each command.
    EXPECT_GT(missing_cases, 400u);
    EXPECT_GT(wrong_cases, 500u);
}

}  // namespace declared_arguments_test
