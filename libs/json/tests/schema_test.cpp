// Type descriptions as JSON: each shape of description, standard type and codec gives its kind,
// named types stand once in the writer's types and are referred to, and recursion ends.
#include <gtest/gtest.h>

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "json_test_records.hpp"
#include "ortle/json/record/schema.hpp"

// Types of a named namespace, whose C++ names a union of them shows.
namespace schema_names::strings {
// Empty because only its typeid is used, inside a std::variant in the naming test. The scope
// directly around it, strings, supplies the prefix of the expected StringsGuitar, so renaming that
// namespace changes the expected text.
struct Guitar {};
}  // namespace schema_names::strings

namespace {

namespace json = ortle::json;

// Field a of Odd goes through this codec. It writes an integer, yet the expected description of a
// is kind any, because without a schema function nothing is inferred from write or read.
struct OddCodec {  // a hand codec that does not describe itself
    template <class W>
    static void write(W& w, const int& v) { w.i64(v); }
    template <class R>
    static bool read(R& r, int& out) { return json::read(r, out); }
};
// Writes and reads exactly as OddCodec does, so the schema function alone accounts for field b
// being described as an integer where field a is any.
struct Percent {  // a hand codec that does
    template <class W>
    static void write(W& w, const int& v) { w.i64(v); }
    template <class R>
    static bool read(R& r, int& out) { return json::read(r, out); }
    // The writer goes unused: a plain kind needs no entry among the named types.
    static json::SchemaNode schema(json::SchemaWriter&) { return json::SchemaNode::of_kind("integer"); }
};

// The C++ types matter less here than the codecs attached in describe_json, which decide what the
// expected text says of a field.
struct Odd {
    int a = 0;
    int b = 0;
    std::vector<std::size_t> c;
    // Comes out nullable and not required although no default is given for it, unlike e, which
    // needs default_value to become optional.
    std::optional<std::size_t> d;
    std::string e;
    std::pair<std::size_t, std::size_t> f;
    // Paired with null_as, which makes the described type nullable but leaves the key required:
    // null may stand for 0, a missing key may not.
    float g = 0;
};
// The tag carries no data and only selects the overload. Because Odd is its template argument,
// argument-dependent lookup on Tag<Odd> also searches Odd's namespace, so keep this function
// beside the type.
inline auto describe_json(json::Tag<Odd>) {
    // The order of the fields here is the order of the fields in the expected text, so moving one
    // means changing the codecs case too.
    return json::record<Odd>("Odd", json::field("a", &Odd::a).with<OddCodec>(), json::field("b", &Odd::b).with<Percent>(),
                             json::field("c", &Odd::c).with<json::ListOf<json::Usize>>(),
                             json::field("d", &Odd::d).with<json::OptionalOf<json::Usize>>(),
                             json::field("e", &Odd::e).with<json::PathString>().default_value("x"),
                             json::field("f", &Odd::f).with<json::PairOf<json::Usize>>(),
                             json::field("g", &Odd::g).null_as(0.0f));
}

// A record that holds itself through a list.
struct Tree {
    std::string name;
    // A vector of the still incomplete Tree is allowed as a member since C++17. In the description
    // the items are a ref to Tree and not its fields again, which is what ends the recursion.
    std::vector<Tree> children;
};
inline auto describe_json(json::Tag<Tree>) {
    return json::record<Tree>("Tree", json::field("name", &Tree::name), json::field("children", &Tree::children));
}

// Leaves no trace of its own name: being transparent, it is described as its one member, so the
// case expects a ref to Guide and no entry called Wrapped.
struct Wrapped {
    jt::Guide guide{};
};
inline auto describe_json(json::Tag<Wrapped>) { return json::transparent(&Wrapped::guide); }

// Members a writer may leave out: each of them may be missing from a reply, though this side's
// reader demands all but the optional one.
struct Listing {
    std::string name;
    std::vector<std::string> rigs;
    // The one member here whose type is described as nullable. Being left out and being null are
    // separate matters: rigs, count and mark may be missing but keep their plain types.
    std::optional<std::string> note;
    std::uint32_t count = 0;
    std::string mark;
};
// True for a single dash only. The empty text does not count as blank, which keeps this rule
// distinct from omit_when_empty.
inline bool is_blank(const std::string& text) { return text == "-"; }
inline auto describe_json(json::Tag<Listing>) {
    // The four ways of leaving a member out, by emptiness, absence, default value and a predicate,
    // all turn required to false. Only name, which has none of them, stays required.
    return json::record<Listing>("Listing", json::field("name", &Listing::name),
                                 json::field("rigs", &Listing::rigs).omit_when_empty(),
                                 json::field("note", &Listing::note).omit_when_absent(),
                                 json::field("count", &Listing::count).omit_when_default(),
                                 json::field("mark", &Listing::mark).omit_when(is_blank));
}

struct Case {
    const char* what;
    // Holds a function and not a finished node, because the description has to be made against the
    // writer the loop creates for that case.
    std::function<json::SchemaNode(json::SchemaWriter&)> describe;
    std::string type;                 // compact text of the description returned
    std::vector<std::string> named;   // compact text of each named type, in name order
};

// Wraps schema_of for one type so that different types fit in one table. The second parameter
// replaces the type's usual codec, as in the row that describes a vector of std::uint64_t through
// ListOf<Usize>.
template <class T, class C = json::Codec<T>>
std::function<json::SchemaNode(json::SchemaWriter&)> of() {
    return [](json::SchemaWriter& s) { return json::schema_of<T, C>(s); };
}

TEST(Schema, DescribesEveryShapeOfType) {
    // Shared by the names, transparent and record cases, all of which reach jt::Guide and so must
    // list the same definition.
    const std::string guide = R"({"kind":"enum","name":"Guide","values":["muteUnderClips","alwaysPlay","alwaysMute"]})";
    // A type without a name is described in place and leaves the named list empty: a pair of
    // std::uint64_t and bool gives a tuple of integer and bool. A named type returns only a ref,
    // and its definition is expected in the list, along with those of the named types it reaches.
    const Case cases[] = {
        {"bool", of<bool>(), R"({"kind":"bool"})", {}},
        {"integer", of<std::uint8_t>(), R"({"kind":"integer"})", {}},
        {"signed integer", of<std::int64_t>(), R"({"kind":"integer"})", {}},
        {"float", of<float>(), R"({"kind":"number"})", {}},
        {"text", of<std::string>(), R"({"kind":"string"})", {}},
        {"value: any JSON, open on purpose", of<json::Value>(), R"({"kind":"json"})", {}},
        {"optional", of<std::optional<double>>(), R"({"kind":"nullable","type":{"kind":"number"}})", {}},
        {"optional value stays open", of<std::optional<json::Value>>(), R"({"kind":"json"})", {}},
        {"patch", of<json::Patch<std::string>>(), R"({"kind":"nullable","type":{"kind":"string"}})", {}},
        {"list", of<std::vector<std::string>>(), R"({"kind":"array","items":{"kind":"string"}})", {}},
        {"pair", of<std::pair<std::uint64_t, bool>>(), R"({"kind":"tuple","items":[{"kind":"integer"},{"kind":"bool"}]})", {}},
        {"fixed array", of<std::array<float, 2>>(), R"({"kind":"tuple","items":[{"kind":"number"},{"kind":"number"}]})", {}},
        {"text map", of<std::map<std::string, double>>(), R"({"kind":"map","values":{"kind":"number"}})", {}},
        {"integer map", of<std::map<std::uint8_t, std::uint8_t>>(), R"({"kind":"map","values":{"kind":"integer"}})", {}},
        {"list of usize", of<std::vector<std::uint64_t>, json::ListOf<json::Usize>>(),
         R"({"kind":"array","items":{"kind":"integer"}})", {}},
        {"at most", of<std::vector<std::string>, json::ListAtMost<4>>(), R"({"kind":"array","items":{"kind":"string"}})", {}},
        {"names", of<jt::Guide>(), R"({"kind":"ref","name":"Guide"})", {guide}},
        {"transparent", of<Wrapped>(), R"({"kind":"ref","name":"Guide"})", {guide}},
        {"record", of<jt::Rec>(), R"({"kind":"ref","name":"Rec"})",
         {guide, R"({"kind":"record","name":"Rec","fields":[)"
                 R"({"key":"a","type":{"kind":"integer"},"required":true},)"
                 R"({"key":"b","type":{"kind":"nullable","type":{"kind":"string"}},"required":false},)"
                 R"({"key":"c","type":{"kind":"number"},"required":false},)"
                 R"({"key":"d","type":{"kind":"array","items":{"kind":"integer"}},"required":false},)"
                 R"({"key":"e","type":{"kind":"ref","name":"Guide"},"required":false},)"
                 R"({"key":"f","type":{"kind":"integer"},"required":true},)"
                 R"({"key":"g","type":{"kind":"nullable","type":{"kind":"integer"}},"required":false}]})"}},
        {"all defaulted", of<jt::Settings>(), R"({"kind":"ref","name":"Settings"})",
         {R"({"kind":"record","name":"Settings","fields":[)"
          R"({"key":"a","type":{"kind":"integer"},"required":false},)"
          R"({"key":"b","type":{"kind":"string"},"required":false},)"
          R"({"key":"c","type":{"kind":"nullable","type":{"kind":"integer"}},"required":false}]})"}},
        {"codecs", of<Odd>(), R"({"kind":"ref","name":"Odd"})",
         {R"({"kind":"record","name":"Odd","fields":[)"
          R"({"key":"a","type":{"kind":"any"},"required":true},)"
          R"({"key":"b","type":{"kind":"integer"},"required":true},)"
          R"({"key":"c","type":{"kind":"array","items":{"kind":"integer"}},"required":true},)"
          R"({"key":"d","type":{"kind":"nullable","type":{"kind":"integer"}},"required":false},)"
          R"({"key":"e","type":{"kind":"string"},"required":false},)"
          R"({"key":"f","type":{"kind":"tuple","items":[{"kind":"integer"},{"kind":"integer"}]},"required":true},)"
          R"({"key":"g","type":{"kind":"nullable","type":{"kind":"number"}},"required":true}]})"}},
        {"internally tagged", of<jt::SoundSource>(), R"({"kind":"ref","name":"SoundSource"})",
         {R"({"kind":"record","name":"MidiOut","fields":[{"key":"port","type":{"kind":"integer"},"required":true},)"
          R"({"key":"channel","type":{"kind":"nullable","type":{"kind":"integer"}},"required":false}]})",
          R"({"kind":"record","name":"Plugin","fields":[{"key":"path","type":{"kind":"string"},"required":true},)"
          R"({"key":"preset","type":{"kind":"integer"},"required":false}]})",
          R"({"kind":"variant","name":"SoundSource","tagging":"internal","tag":"type","alternatives":[)"
          R"({"name":"builtIn","shape":"unit"},)"
          R"({"name":"midiOut","shape":"fields","type":{"kind":"ref","name":"MidiOut"}},)"
          R"({"name":"plugin","shape":"fields","type":{"kind":"ref","name":"Plugin"}}]})"}},
        {"externally tagged with a newtype", of<jt::NoteValue>(), R"({"kind":"ref","name":"NoteValue"})",
         {R"({"kind":"variant","name":"NoteValue","tagging":"external","alternatives":[)"
          R"({"name":"Empty","shape":"unit"},{"name":"Fret","shape":"newtype","type":{"kind":"integer"}},)"
          R"({"name":"Muted","shape":"unit"},{"name":"Stop","shape":"unit"}]})"}},
        {"adjacently tagged", of<jt::Op>(), R"({"kind":"ref","name":"Op"})",
         {R"({"kind":"variant","name":"Op","tagging":"adjacent","tag":"kind","content":"op","alternatives":[)"
          R"({"name":"Tab","shape":"fields","type":{"kind":"ref","name":"TabOp"}},{"name":"Clear","shape":"unit"}]})",
          R"({"kind":"record","name":"TabOp","fields":[{"key":"edit","type":{"kind":"integer"},"required":true}]})"}},
        {"untagged", of<jt::NoteJson>(), R"({"kind":"ref","name":"NoteJson"})",
         {R"({"kind":"record","name":"FretObject","fields":[{"key":"fret","type":{"kind":"integer"},"required":true}]})",
          R"({"kind":"variant","name":"NoteJson","tagging":"untagged","alternatives":[)"
          R"({"name":"Fret","shape":"fields","type":{"kind":"ref","name":"FretObject"}},)"
          R"({"name":"Text","shape":"newtype","type":{"kind":"string"}}]})"}},
        {"members a writer leaves out", of<Listing>(), R"({"kind":"ref","name":"Listing"})",
         {R"({"kind":"record","name":"Listing","fields":[{"key":"name","type":{"kind":"string"},"required":true},)"
          R"({"key":"rigs","type":{"kind":"array","items":{"kind":"string"}},"required":false},)"
          R"({"key":"note","type":{"kind":"nullable","type":{"kind":"string"}},"required":false},)"
          R"({"key":"count","type":{"kind":"integer"},"required":false},)"
          R"({"key":"mark","type":{"kind":"string"},"required":false}]})"}},
        {"recursive", of<Tree>(), R"({"kind":"ref","name":"Tree"})",
         {R"({"kind":"record","name":"Tree","fields":[{"key":"name","type":{"kind":"string"},"required":true},)"
          R"({"key":"children","type":{"kind":"array","items":{"kind":"ref","name":"Tree"}},"required":true}]})"}},
    };
    for (const Case& c : cases) {
        // A new writer for each case, since named types pile up in it. With a shared one, the all
        // defaulted case would list Guide and Rec from earlier rows besides Settings.
        json::SchemaWriter s;
        // This call also fills the writer, so it has to run before the types are read below.
        EXPECT_EQ(json::write_compact(c.describe(s)), c.type) << c.what;
        std::vector<std::string> named;
        for (const auto& [name, t] : s.types()) named.push_back(json::write_compact(t));
        // Compares whole lists, so an extra, missing or misplaced type fails as well as a wrong
        // text. New rows must give their definitions in name order, as MidiOut, Plugin,
        // SoundSource does.
        EXPECT_EQ(named, c.named) << c.what;
    }
}

TEST(Schema, ANamedTypeMetTwiceIsDescribedOnce) {
    json::SchemaWriter s;
    const auto first = json::schema_of<jt::Holders>(s);
    // Goes to the same writer on purpose: the ref must still say Holder, not a numbered name such
    // as Holder2 that a second registration could bring.
    const auto again = json::schema_of<jt::Holder>(s);
    EXPECT_EQ(json::write_compact(first), R"({"kind":"ref","name":"Holders"})");
    EXPECT_EQ(json::write_compact(again), R"({"kind":"ref","name":"Holder"})");
    std::vector<std::string> names;
    for (const auto& [name, t] : s.types()) names.push_back(name);
    // Two types were asked for and five are listed, since describing a type also registers the
    // named types it is made of. The exact list rules out duplicates.
    EXPECT_EQ(names, (std::vector<std::string>{"Holder", "Holders", "MidiOut", "Plugin", "SoundSource"}));
}

// Types whose own C++ names clash with a described name and with each other.
namespace takes {
// Also lies inside the unnamed namespace, yet the expected name is TakesGuitar: the unnamed scope
// adds nothing to it.
struct Guitar {};
}  // namespace takes
namespace other::takes {
// Shares both its own name and its nearest scope with the type above, so only the outer scope,
// other, can tell them apart.
struct Guitar {};
}  // namespace other::takes
// A template's instances, which have no C++ name of their own.
template <int K>
struct Kinded {};

// The rows follow the order in which names are tried: the described name if free, then the type's
// own name, then that name with more enclosing scopes, and last a number. With Guitar taken, Tree
// described as Guitar stands under Tree; if Tree is taken as well, it becomes Guitar2.
TEST(Schema, TwoTypesOfOneNameAreToldApartByTheirOwnNames) {
    struct Met {
        std::string_view described;
        // A type_index can be copied and stored in the table, which the std::type_info that typeid
        // yields cannot.
        std::type_index type;
    };
    struct Case {
        const char* what;
        std::vector<Met> before;  // described in this order first
        Met last;
        std::string_view stands_under;
        // Null in rows that leave it out, which means the type is not described as part of a
        // union. With tab given, the second Kinded described as Lane becomes TabLane; without it,
        // Lane2.
        const char* alternative = nullptr;  // the union alternative `last` is described as
    };
    // Stands in for a real description, as only the choice of name is tested here.
    const auto empty = [] { return json::SchemaNode::of_kind("record"); };
    const std::vector<Case> cases{
        {"its own name", {{"Guitar", typeid(jt::Guitar)}}, {"Guitar", typeid(Tree)}, "Tree"},
        {"its own name under its namespace, its own being the one taken",
         {{"Guitar", typeid(jt::Guitar)}},
         {"Guitar", typeid(takes::Guitar)},
         "TakesGuitar"},
        {"one more enclosing scope when that is taken too",
         {{"Guitar", typeid(jt::Guitar)}, {"Guitar", typeid(takes::Guitar)}},
         {"Guitar", typeid(other::takes::Guitar)},
         "OtherTakesGuitar"},
        {"a number when its own names are all taken",
         {{"Guitar", typeid(jt::Guitar)}, {"Tree", typeid(takes::Guitar)}},
         {"Guitar", typeid(Tree)},
         "Guitar2"},
        {"the described name when it is free", {{"Tree", typeid(jt::Guitar)}}, {"Guitar", typeid(Tree)}, "Guitar"},
        {"a template's instance as a union's alternative: the alternative's name first",
         {{"Lane", typeid(Kinded<0>)}},
         {"Lane", typeid(Kinded<1>)},
         "TabLane",
         "tab"},
        {"an alternative that has a name of its own keeps it",
         {{"Guitar", typeid(jt::Guitar)}},
         {"Guitar", typeid(takes::Guitar)},
         "TakesGuitar",
         "tab"},
        {"a template's instance that is no alternative: a number", {{"Lane", typeid(Kinded<0>)}}, {"Lane", typeid(Kinded<1>)}, "Lane2"},
        {"a union of types of a namespace: that namespace first",
         {{"Guitar", typeid(jt::Guitar)}},
         {"Guitar", typeid(std::variant<schema_names::strings::Guitar, Tree>)},
         "StringsGuitar"},
        {"a union whose namespace's name is taken too: a number",
         {{"Guitar", typeid(jt::Guitar)}, {"StringsGuitar", typeid(Kinded<3>)}},
         {"Guitar", typeid(std::variant<schema_names::strings::Guitar, Tree>)},
         "Guitar2"},
    };
    for (const Case& c : cases) {
        json::SchemaWriter s;
        // The refs are dropped because only the effect on the writer counts: these calls occupy
        // the names that the last type then runs into.
        for (const Met& m : c.before) (void)s.named(m.described, m.type, empty);
        // Must come after the loop and directly before the last call, because the next type
        // described uses the name up.
        if (c.alternative != nullptr) s.alternative_next(c.alternative);
        const json::SchemaNode ref = s.named(c.last.described, c.last.type, empty);
        EXPECT_EQ(json::write_compact(ref), R"({"kind":"ref","name":")" + std::string(c.stands_under) + R"("})") << c.what;
        // One entry more than before shows that the last type neither replaced an earlier type of
        // the same described name nor was merged with it.
        EXPECT_EQ(s.types().size(), c.before.size() + 1) << c.what;
        // The description says the name it stands under, and the same type met again is referred to by it.
        ASSERT_EQ(s.types().count(std::string(c.stands_under)), 1u) << c.what;
        // The assertion above leaves the test when the name is missing, so the lookup here finds
        // an entry.
        EXPECT_EQ(json::write_compact(s.types().at(std::string(c.stands_under))), R"({"kind":"record"})") << c.what;
        // Anything is a free name, yet the earlier ref comes back: a type already met is
        // recognised by its type_index, and the name passed in is ignored.
        EXPECT_EQ(json::write_compact(s.named("Anything", c.last.type, empty)), json::write_compact(ref)) << c.what;
    }
}

TEST(Schema, AnAlternativesNameNamesOnlyTheTypeDescribedNext) {
    const auto empty = [] { return json::SchemaNode::of_kind("record"); };
    json::SchemaWriter s;
    (void)s.named("Lane", typeid(Kinded<0>), empty);
    s.alternative_next("tab");
    (void)s.named("Other", typeid(Tree), empty);  // takes the alternative's name, needing none
    // Lane is taken by the first Kinded and tab went to Tree, so only a number is left. TabLane
    // here would mean that the alternative's name had outlived the type it was set for.
    EXPECT_EQ(json::write_compact(s.named("Lane", typeid(Kinded<1>), empty)), R"({"kind":"ref","name":"Lane2"})");
}

TEST(Schema, PrettyTextKeepsTheKeyOrder) {
    // The keys are set in an order that is not alphabetical, so a node that sorted its members
    // would put a before version and fail.
    const json::SchemaNode n = json::SchemaNode::object()
                                   .set("version", json::SchemaNode::integer(1))
                                   .set("a", json::SchemaNode::array().push(json::SchemaNode::flag(true)));
    // Fixes the layout too: two spaces for each level, one after the colon, array items on lines
    // of their own and no newline at the end.
    EXPECT_EQ(json::write_pretty(n), "{\n  \"version\": 1,\n  \"a\": [\n    true\n  ]\n}");
}

}  // namespace
