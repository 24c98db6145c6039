/*
 * Exercises the Turtle reader and what rests on it: turning paths into file IRIs and back,
 * gathering the triples of several files in one graph, and finding the binaries that an LV2
 * manifest names. A graph carries state from one read to the next, namely its triples, the files
 * it has seen and the file number inside blank node labels, so tests make a new graph wherever
 * they need a clean start. Some tests go through real files, while others pass bytes with a
 * made-up path. One compares whole manifests with the output of serdi where that program is
 * installed.
 */
#include "ortle/plughost/bundle/turtle_graph.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "programs.hpp"
#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

// Creates missing parent folders, so a test can name a file in a bundle that doesn't exist yet. An
// existing file is replaced, which the bundle test relies on to swap manifests.
void write_text_creating_folders(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The fields are the literal flag, the text and the datatype. Nodes leave the datatype empty,
// while a literal without a given type is an xsd:string.
TurtleObject node(std::string text) { return {false, std::move(text), {}}; }
TurtleObject literal(std::string text, std::string_view datatype = xsd_string_iri) {
    return {true, std::move(text), std::string(datatype)};
}

TEST(TurtleBaseIri, PercentEncodesEveryByteButTheSafeOnes) {
    struct Case {
        const char* path;
        const char* iri;
    };
    // A doubled leading slash shrinks to one, and a letter outside ASCII is encoded byte by byte.
    // The lone byte FF is not UTF-8 and turns into the replacement character, EF BF BD. A
    // backslash becomes a slash, so the last path can't be recovered from its IRI.
    for (const Case& c : std::initializer_list<Case>{
             {"/usr/lib/lv2/x.lv2/manifest.ttl", "file:///usr/lib/lv2/x.lv2/manifest.ttl"},
             {"//srv/Plug Ins/x.lv2/m.ttl", "file:///srv/Plug%20Ins/x.lv2/m.ttl"},
             {"/a/\xC3\xA9t\xC3\xA9#1%?.ttl", "file:///a/%C3%A9t%C3%A9%231%25%3F.ttl"},
             {"/a/!$&'()*+,-.:;=@_~b", "file:///a/!$&'()*+,-.:;=@_~b"},
             {"/a/\xFFz", "file:///a/%EF%BF%BDz"},
             {"/a\\b", "file:///a/b"},
         }) {
        EXPECT_EQ(turtle_base_iri(c.path), c.iri) << c.path;
    }
}

TEST(FileIriToPath, KeepsTheLeadingSlashAndDecodesByItsRules) {
    struct Case {
        const char* iri;
        std::optional<std::string> path;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"file:///usr/lib/lv2/x.lv2/x.so", "/usr/lib/lv2/x.lv2/x.so"},
             {"file://localhost/opt/a%20b/x.so", "/opt/a b/x.so"},
             {"file:///a/%C3%A9t%c3%a9", "/a/\xC3\xA9t\xC3\xA9"},
             {"file:///a/%+4b", "/a/\x04" "b"},     // "+4" reads as one hex digit
             {"file:///a/%zz%4", "/a/%zz%4"},        // not hex, or too short: kept
             {"file:///a/100%", "/a/100%"},
             {"file:///a/%FF", std::nullopt},        // a lone byte that is not UTF-8
             {"file:///a/%a\xC3\xA9", std::nullopt},  // the two bytes after "%" end inside a letter
             {"http://x/y.so", std::nullopt},
             {"file://host/y.so", std::nullopt},
             {"FILE:///y.so", std::nullopt},
             {"file:/y.so", std::nullopt},
         }) {
        const auto got = file_iri_to_path(c.iri);
        // Asserting that both sides agree makes it valid to dereference the expected path inside
        // the branch below.
        ASSERT_EQ(got.has_value(), c.path.has_value()) << c.iri;
        if (got) {
            EXPECT_EQ(got->native(), *c.path) << c.iri;
        }
    }
}

TEST(ReadTurtle, TermsResolveAndBlankNodesOfFilesStayApart) {
    TempFolder tmp("turtle");
    const fs::path a = tmp.path / "x y.lv2" / "a.ttl";
    const fs::path b = tmp.path / "x y.lv2" / "b.ttl";
    // The folder name has a space, so the relative <x.so> has to resolve against an encoded base.
    // This file gives six triples: four about x.so, one that leads to the anonymous node, and one
    // from that node.
    write_text_creating_folders(
        a,
        "@prefix e: <http://example.org/ns#> .\n"
        "<x.so> e:p _:x0 , \"plain\" , \"tagged\"@en , \"3\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
        "_:x0 e:q [ e:r 1 ] .\n");
    write_text_creating_folders(b, "@base <http://base.example/> .\n<s> <p> _:x0 .\n");
    TurtleGraph graph;
    ASSERT_TRUE(read_turtle_file(graph, a));
    ASSERT_TRUE(read_turtle_file(graph, b));
    const std::string so = turtle_base_iri(tmp.path / "x y.lv2" / "x.so");
    // Six triples from the first file and one from the second. The assertion guards the indexing
    // below.
    ASSERT_GE(graph.triples.size(), 7u);
    // The number in the label is the file's place in the graph. Both files write "_:x0", which
    // gives "_:1:x0" here and "_:2:x0" for the second, so the two stay different nodes.
    EXPECT_EQ(graph.triples[0], (TurtleTriple{so, "http://example.org/ns#p", node("_:1:x0")}));
    EXPECT_EQ(graph.triples[1].object, literal("plain"));
    // The tag "en" itself is not kept; only the datatype tells that the literal had a language.
    EXPECT_EQ(graph.triples[2].object, literal("tagged", rdf_lang_string_iri));
    EXPECT_EQ(graph.triples[3].object, literal("3", "http://www.w3.org/2001/XMLSchema#integer"));
    EXPECT_EQ(graph.triples[4].subject, "_:1:x0");
    EXPECT_TRUE(graph.triples[4].object.text.starts_with("_:1:")) << graph.triples[4].object.text;
    EXPECT_EQ(graph.triples.back(), (TurtleTriple{"http://base.example/s", "http://base.example/p", node("_:2:x0")}));
    EXPECT_EQ(file_iri_to_path(so), tmp.path / "x y.lv2" / "x.so");
}

// Each triple as "subject predicate object", an IRI or blank node as its text, a literal quoted.
std::vector<std::string> lines_of(const TurtleGraph& graph) {
    std::vector<std::string> lines;
    for (const TurtleTriple& t : graph.triples)
        lines.push_back(t.subject.str() + " " + t.predicate.str() + " " +
                        (t.object.literal ? "\"" + t.object.text.str() + "\"" : t.object.text.str()));
    return lines;
}

// Written labels keep their letters, "b0" and "B0" alike, and never meet each other or the
// nodes of "[ … ]" and lists; "_:" inside a prefixed name, an IRI, a string or a comment is no
// label and is left as it is.
TEST(ReadTurtle, WrittenBlankLabelsAreKeptAsWritten) {
    const std::string e = "@prefix e: <http://e/> .\n";
    const std::string first = "http://www.w3.org/1999/02/22-rdf-syntax-ns#first";
    const std::string rest = "http://www.w3.org/1999/02/22-rdf-syntax-ns#rest";
    const std::string nil = "http://www.w3.org/1999/02/22-rdf-syntax-ns#nil";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<std::string> lines;
    };
    // Anonymous nodes are numbered inside brackets, as in "_:1:[b1]". A written label can't
    // contain a bracket, so it can't meet them. The list "( 1 )" becomes a node with a "first" and
    // a "rest" that ends in nil. In the last case the full stop after "x" ends the statement and a
    // label follows, whereas in "e:a._:b3" it belongs to the name.
    const std::vector<Case> cases = {
        {"one label in two files", {e + "_:b0 e:p 1 .\n", e + "_:b0 e:p 2 .\n"},
         {"_:1:b0 http://e/p \"1\"", "_:2:b0 http://e/p \"2\""}},
        {"B1 before b1", {e + "_:B1 e:p 1 .\n_:b1 e:p 2 .\n"}, {"_:1:B1 http://e/p \"1\"", "_:1:b1 http://e/p \"2\""}},
        {"b1 before B1", {e + "_:b1 e:p 1 .\n_:B1 e:p 2 .\n"}, {"_:1:b1 http://e/p \"1\"", "_:1:B1 http://e/p \"2\""}},
        {"written and anonymous nodes",
         {e + "_:b1 e:p [ e:q ( 1 ) ] .\n"},
         {"_:1:b1 http://e/p _:1:[b1]", "_:1:[b1] http://e/q _:1:[b2]", "_:1:[b2] " + first + " \"1\"",
          "_:1:[b2] " + rest + " " + nil}},
        {"labels after a full stop, and what is no label",
         {e + "<http://s> e:p \"x\"._:b1 e:p e:o ._:b2 e:p e:a._:b3 , e:a_:c , <http://x/_:b0> , \"_:b0\" , "
              "'''_:b0''' . # _:b4\n_:b3 e:p _:0_a .\n"},
         {"http://s http://e/p \"x\"", "_:1:b1 http://e/p http://e/o", "_:1:b2 http://e/p http://e/a._:b3",
          "_:1:b2 http://e/p http://e/a_:c", "_:1:b2 http://e/p http://x/_:b0", "_:1:b2 http://e/p \"_:b0\"",
          "_:1:b2 http://e/p \"_:b0\"", "_:1:b3 http://e/p _:1:0_a"}},
    };
    for (const Case& c : cases) {
        TurtleGraph graph;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            // The paths count from 0 but the numbers in the labels from 1, so "/t/0.ttl" gives
            // "_:1:" labels.
            const auto read = read_turtle_bytes(graph, "/t/" + std::to_string(i) + ".ttl", c.files[i]);
            ASSERT_TRUE(read) << c.name << ": " << read.error();
        }
        EXPECT_EQ(lines_of(graph), c.lines) << c.name;
    }
    // "_:" followed by no label stays a syntax error.
    TurtleGraph graph;
    EXPECT_FALSE(read_turtle_bytes(graph, "/t/bad.ttl", e + "_: e:p 1 .\n"));
}

TEST(ReadTurtle, AFileIsReadOncePerGraphEvenWhenItFails) {
    TempFolder tmp("turtle");
    const fs::path a = tmp.path / "a.ttl";
    write_text_creating_folders(a, "<http://s> <http://p> <http://o> .\n");
    TurtleGraph graph;
    ASSERT_TRUE(read_turtle_file(graph, a));
    // The doubled slash is another spelling of the same file. It has to be recognised, or the
    // triple would be in the graph twice.
    ASSERT_TRUE(read_turtle_file(graph, fs::path(tmp.path.string() + "//a.ttl")));
    EXPECT_EQ(graph.triples.size(), 1u);
    EXPECT_EQ(graph.files.size(), 1u);

    const fs::path missing = tmp.path / "missing.ttl";
    // A failed file is recorded as well, so its error is reported just once. The second call
    // returns success although it added no triples, so success alone doesn't prove that the file's
    // content is there.
    const auto first = read_turtle_file(graph, missing);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "Could not read " + missing.string() + ": No such file or directory");
    EXPECT_TRUE(read_turtle_file(graph, missing));  // not tried again
    EXPECT_EQ(graph.files.size(), 2u);
}

TEST(ReadTurtle, FailuresNameThePathAndKeepEarlierTriples) {
    TempFolder tmp("turtle");
    const fs::path bad = tmp.path / "bad.ttl";
    // The third statement has no object. Reading stops there: the two triples before it stay, and
    // the valid fourth statement is not added.
    write_text_creating_folders(
        bad,
        "<http://s> <http://p> <http://o1> .\n<http://s> <http://p> <http://o2> .\n<http://s> <http://p> .\n"
        "<http://s> <http://p> <http://o3> .\n");
    TurtleGraph graph;
    const auto result = read_turtle_file(graph, bad);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(bad.string() + ": ")) << result.error();
    // Longer than the path, the colon and the blank means that a reason really follows.
    EXPECT_GT(result.error().size(), bad.string().size() + 2);
    ASSERT_EQ(graph.triples.size(), 2u);
    EXPECT_EQ(graph.triples[1].object.text, "http://o2");

    const fs::path undefined = tmp.path / "undefined.ttl";
    write_text_creating_folders(undefined, "nope:a <http://p> <http://o> .\n"); // no prefix is predefined
    TurtleGraph other;
    const auto no_prefix = read_turtle_file(other, undefined);
    ASSERT_FALSE(no_prefix);
    EXPECT_TRUE(no_prefix.error().starts_with(undefined.string() + ": ")) << no_prefix.error();
    EXPECT_TRUE(other.triples.empty());

    const fs::path big = tmp.path / "big.ttl";
    write_text_creating_folders(big, "");
    // Extending the empty file by truncate() makes it one byte larger than the limit without
    // writing all that data.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(turtle_file_max_bytes + 1)), 0);
    TurtleGraph third;
    EXPECT_EQ(read_turtle_file(third, big).error(), "Could not read " + big.string() + ": it is larger than 16 MiB");
    EXPECT_FALSE(read_turtle_file(third, tmp.path).error().empty());  // a folder cannot be read
}

TEST(ReadTurtle, TheGraphStopsAtItsBound) {
    TurtleGraph graph;
    // Filled with empty triples to one below the bound, so the first of the three new statements
    // fits and the second is refused. The one that fitted is kept, which leaves the graph exactly
    // at its bound.
    graph.triples.resize(turtle_graph_max_triples - 1);
    const auto result = read_turtle_bytes(graph, "/b.ttl", "<http://s> <http://p> 1 , 2 , 3 .\n");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "/b.ttl: it holds more than 1,000,000 statements.");
    EXPECT_EQ(graph.triples.size(), turtle_graph_max_triples);
}

TEST(ReadTurtle, NestingIsBoundedOutsideStringsIrisAndComments) {
    const auto nested = [](std::size_t levels, const char* open, const char* close) {
        std::string text = "<http://s> <http://p> ";
        for (std::size_t i = 0; i < levels; ++i) text += std::string(open) + " <http://q> ";
        text += "1";
        for (std::size_t i = 0; i < levels; ++i) text += close;
        return text + " .\n";
    };
    struct Case {
        std::string text;
        bool ok;
    };
    // The brackets here stand in a comment, an IRI and three kinds of string, one of them with an
    // escaped quote. None is ever closed, so counting even one would push the 128 levels that
    // follow over the bound.
    const std::string noise = "# [[[[ (((\n<http://x/[(> <http://p> \"[(\\\"[\" , '(' , \"\"\"[\n((\"\"\" .\n";
    for (const Case& c : std::vector<Case>{
             {nested(128, "[", "]"), true},
             {nested(129, "[", "]"), false},
             {nested(129, "(", ")"), false},
             {noise + nested(128, "(", ")"), true},
         }) {
        TurtleGraph graph;
        const auto read = read_turtle_bytes(graph, "/n.ttl", c.text);
        EXPECT_EQ(read.has_value(), c.ok) << (read ? "" : read.error());
        if (!c.ok) {
            EXPECT_EQ(read.error(), "/n.ttl: it nests blank nodes or lists deeper than 128 levels.");
        }
    }
}

// serdi of the installed bundles' manifests gives the same triples, blank labels mapped to its own.
TEST(ReadTurtle, InstalledManifestsAsSerdiReadsThem) {
    const auto serdi = base::testing::find_program("serdi");
    if (!serdi) GTEST_SKIP() << "serdi is not installed";
    std::error_code ec;
    std::size_t compared = 0;
    // With an error code, a missing folder ends the loop instead of throwing, and the test is then
    // skipped further down.
    for (fs::directory_iterator it("/usr/lib/lv2", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path manifest = it->path() / "manifest.ttl";
        if (!fs::is_regular_file(manifest)) continue;
        const auto out = base::testing::program_output(*serdi, {"-i", "turtle", "-o", "ntriples", manifest});
        ASSERT_TRUE(out) << manifest;
        // A new graph for each manifest makes its labels start with "_:1:", the prefix that the
        // mapping below strips.
        TurtleGraph graph;
        ASSERT_TRUE(read_turtle_file(graph, manifest)) << manifest;
        // The order of the statements doesn't matter, but a multiset still notices one that
        // appears more often on one side.
        std::multiset<std::string> ours;
        for (const auto& t : graph.triples) {
            // serdi names an anonymous node by its own label, and a written label "b" + digit
            // with a capital B.
            const auto term = [](const std::string& text) -> std::string {
                // After the four characters of the prefix, "_:1:[b1]" becomes "_:b1", "_:1:b1"
                // becomes "_:B1" and "_:1:x0" becomes "_:x0". Text without the prefix is an IRI.
                if (!text.starts_with("_:1:")) return "<" + text + ">";
                const std::string label = text.substr(4);
                if (label.starts_with('[')) return "_:" + label.substr(1, label.size() - 2);
                if (label.size() > 1 && label[0] == 'b' && label[1] >= '0' && label[1] <= '9') return "_:B" + label.substr(1);
                return "_:" + label;
            };
            std::string object;
            if (!t.object.literal) {
                object = term(t.object.text);
            } else {
                object = "\"" + t.object.text.str() + "\"";
                // N-Triples leaves the datatype off a plain string, so it is added for other types
                // only.
                if (t.object.datatype != xsd_string_iri) object += "^^<" + t.object.datatype.str() + ">";
            }
            ours.insert(term(t.subject) + " <" + t.predicate.str() + "> " + object + " .");
        }
        std::multiset<std::string> theirs;
        std::istringstream lines(*out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) theirs.insert(line);
        // Language tags are not kept, and serdi escapes what N-Triples must; the installed
        // manifests use neither, so the lines match exactly.
        EXPECT_EQ(ours, theirs) << manifest;
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "no LV2 bundle is installed";
}

TEST(Lv2BundleBinaries, NodesOfTheManifestSortedOnce) {
    TempFolder tmp("bundle");
    struct Case {
        const char* manifest;
        std::vector<std::string> names;  // relative to the bundle
    };
    const std::string lv2 = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    // The first case names a.so twice and out of order, and expects it once and sorted. A string
    // or a web address as the object is no binary. The last case shows that the predicate has to
    // match in full, not just at its start. In the case before it the first statement is complete,
    // yet a failed read discards that as well.
    for (const Case& c : std::initializer_list<Case>{
             {"<urn:a> lv2:binary <b.so> . <urn:b> lv2:binary <a.so> . <urn:c> lv2:binary <a.so> .", {"a.so", "b.so"}},
             {"<urn:a> lv2:binary \"a.so\" . <urn:b> lv2:binary <http://x/b.so> .", {}},
             {"<urn:a> lv2:binary <sub%20dir/\xC3\xA9.so> .", {"sub dir/\xC3\xA9.so"}},
             {"<urn:a> lv2:binary <a.so> . <urn:a> lv2:binary .", {}},  // a failed read names nothing
             {"<urn:a> <http://lv2plug.in/ns/lv2core#binaryX> <a.so> .", {}},
         }) {
        // Each case overwrites the manifest in the same folder. The space in its name means that
        // paths come out right only if the base IRI is encoded and decoded again.
        const fs::path bundle = tmp.path / "b c.lv2";
        write_text_creating_folders(bundle / "manifest.ttl", lv2 + c.manifest);
        std::vector<fs::path> want;
        for (const auto& name : c.names) want.push_back(bundle / name);
        EXPECT_EQ(lv2_bundle_binaries(bundle), want) << c.manifest;
    }
    // A bundle that doesn't exist gives an empty list, so callers can't tell it from one that
    // names no binaries.
    EXPECT_TRUE(lv2_bundle_binaries(tmp.path / "none.lv2").empty());
}

}  // namespace
}  // namespace ortle::plughost
