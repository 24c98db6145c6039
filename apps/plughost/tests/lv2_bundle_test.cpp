/*
 * Checks read_lv2_bundle against small Turtle bundles written to disk. A table pairs the texts of
 * a bundle's files with a check function, and one test walks the table: it makes a new folder,
 * writes the files with the shared prefix lines in front, reads the bundle and hands the result to
 * the check. The checks compare the order and number of entries as well as their values, since the
 * reader keeps statement order and some duplicates. A check that expects a list first asserts that
 * the read worked, because the list exists only then.
 */
#include "lv2host/lv2_bundle.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "temp_folder.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using Files = std::map<std::string, std::string>;
using Plugins = std::vector<Lv2PluginDescription>;

// These lines go in front of each file a case writes, so the case texts can use short names such
// as lv2:port. A case that needs another prefix must add it here, because Turtle rejects a prefix
// that isn't declared. The newline after the last one keeps the case's own text on a new line.
constexpr std::string_view kBundlePrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                             "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                                             "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                             "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n";

// Keeps the reader's order and duplicates, so comparing the whole vector also checks how often a
// plug-in is listed.
std::vector<std::string> uris(const Plugins& plugins) {
    std::vector<std::string> out;
    for (const auto& p : plugins) out.push_back(p.uri);
    return out;
}

// Doesn't sort, so a comparison shows the order in which the reader left the ports.
std::vector<std::uint32_t> indexes(const Lv2PluginDescription& p) {
    std::vector<std::uint32_t> out;
    for (const auto& port : p.ports) out.push_back(port.index);
    return out;
}

// Hand-written bundles: each case writes its files into a fresh folder "b.lv2" and checks the
// reader's result (the bundle folder is passed to the check for paths).
struct Case {
    // Put into the failure trace by the test loop; it is the only thing that tells one table entry
    // from another in the output.
    const char* what;
    // Keys are file names directly inside the bundle folder. No subfolders are made for them, so a
    // name with a slash in it could not be written.
    Files files;
    // A plain function pointer, so the lambdas in the table can't capture anything; whatever a
    // check needs has to come through its two arguments.
    void (*check)(const base::Result<Plugins>&, const fs::path& bundle);
};

// The table is built on the first call and then kept, so the returned reference stays valid for
// the whole run.
const std::vector<Case>& cases() {
    static const std::vector<Case> table{
        {"ports come from a seeAlso file; a seeAlso file's own seeAlso is not followed",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ; rdfs:seeAlso <a.ttl> .\n"},
          {"a.ttl", "<urn:a> lv2:port [ lv2:index 0 ; lv2:symbol \"in\" ] ; rdfs:seeAlso <deep.ttl> .\n"},
          {"deep.ttl", "<urn:a> lv2:port [ lv2:index 1 ; lv2:symbol \"deep\" ] .\n"}},
         [](const auto& r, const fs::path&) {
             // A failed ASSERT leaves only this lambda, as it does in the other checks; the loop
             // then goes on with the next case.
             ASSERT_TRUE(r) << r.error();
             ASSERT_EQ(r->size(), 1u);
             // Port 1 in deep.ttl would also make a valid run of 0 to 1, so following the nested
             // seeAlso would show up here as a size of 2, not as an error.
             ASSERT_EQ((*r)[0].ports.size(), 1u);
             EXPECT_EQ((*r)[0].ports[0].symbol, "in");
         }},
        {"a plug-in declared only in a seeAlso file is not listed; one typed twice is listed twice",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin , lv2:Plugin ; lv2:binary <a.so> ; rdfs:seeAlso <a.ttl> .\n"},
          {"a.ttl", "<urn:b> a lv2:Plugin ; lv2:binary <b.so> .\n"}},
         [](const auto& r, const fs::path&) {
             ASSERT_TRUE(r) << r.error();
             // The list comes from the type statements in the manifest. urn:b is typed only in
             // a.ttl and stays out, while the two type statements for urn:a give two entries.
             EXPECT_EQ(uris(*r), (std::vector<std::string>{"urn:a", "urn:a"}));
         }},
        {"two plug-ins share one seeAlso file: read once, seen by both",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin ; lv2:binary <x.so> ; rdfs:seeAlso <x.ttl> .\n"
                           "<urn:b> a lv2:Plugin ; lv2:binary <x.so> ; rdfs:seeAlso <x.ttl> .\n"},
          {"x.ttl", "<urn:a> doap:name \"A\" . <urn:b> doap:name \"B\" . [] a lv2:Plugin .\n"}},
         [](const auto& r, const fs::path& bundle) {
             ASSERT_TRUE(r) << r.error();
             // x.ttl also types a blank node as a plug-in. The count stays at 2 because that
             // statement isn't in the manifest.
             ASSERT_EQ(r->size(), 2u);
             // Both names sit in the one shared file, and each plug-in must pick the name stated
             // for its own URI.
             EXPECT_EQ((*r)[0].name, "A");
             EXPECT_EQ((*r)[1].name, "B");
             // A relative IRI such as <x.so> is resolved against the bundle folder and comes back
             // as a file path.
             EXPECT_EQ((*r)[0].binary, bundle / "x.so");
             EXPECT_EQ((*r)[0].bundle, bundle);
         }},
        {"a missing seeAlso file is skipped; a broken one fails the bundle",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ; rdfs:seeAlso <gone.ttl> , <http://x/y.ttl> .\n"
                           "<urn:b> a lv2:Plugin ; lv2:binary <b.so> ; rdfs:seeAlso <bad.ttl> .\n"},
          {"bad.ttl", "<urn:b> doap:name .\n"}},
         [](const auto& r, const fs::path& bundle) {
             // One plug-in's unreadable file fails the read for urn:a too; there is no partial
             // list.
             ASSERT_FALSE(r);
             // The error names bad.ttl, whose statement lacks an object, so neither gone.ttl nor
             // the http address before it was reported as a failure. Only the start is compared,
             // because the text after the colon comes from the parser.
             EXPECT_TRUE(r.error().starts_with((bundle / "bad.ttl").string() + ": ")) << r.error();
         }},
        {"a missing manifest",
         {{"other.ttl", ""}},
         [](const auto& r, const fs::path& bundle) {
             ASSERT_FALSE(r);
             // The folder exists and holds another Turtle file, so the failure is about
             // manifest.ttl itself. The ending is the system's text for a file that doesn't exist.
             EXPECT_EQ(r.error(), "Could not read " + (bundle / "manifest.ttl").string() + ": No such file or directory");
         }},
        {"ports 0, 1, 3 fail the whole bundle",
         {{"manifest.ttl", "<urn:good> a lv2:Plugin ; lv2:binary <g.so> ; lv2:port [ lv2:index 0 ] .\n"
                           "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ; doap:name \"Amp\" ;"
                           " lv2:port [ lv2:index 3 ] , [ lv2:index 0 ] , [ lv2:index 1 ] .\n"}},
         [](const auto& r, const fs::path&) {
             ASSERT_FALSE(r);
             // Sorted, the ports are 0, 1, 3: three ports have to run 0 to 2, and the last one is
             // 3. The message uses the doap:name and the number of ports minus one, and urn:good
             // is lost along with the damaged plug-in.
             EXPECT_EQ(r.error(), "Amp's description is damaged (its port numbers don't run 0 to 2).");
         }},
        {"ports 0, 1, 1",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ;"
                           " lv2:port [ lv2:index 1 ] , [ lv2:index 0 ] , [ lv2:index 1 ] .\n"}},
         [](const auto& r, const fs::path&) {
             ASSERT_FALSE(r);
             // A repeated number fails like a gap does: sorted, the ports are 0, 1, 1, and the
             // third should be 2. Without a name, the URI stands in for it in the message.
             EXPECT_EQ(r.error(), "urn:a's description is damaged (its port numbers don't run 0 to 2).");
         }},
        {"ports sorted; one without an index dropped; no binary leaves a plug-in out",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin ; lv2:binary \"a.so\" , <a.so> ;"
                           " lv2:port [ lv2:index 2 ] , [ lv2:index 0 ] , [ lv2:symbol \"x\" ] , [ lv2:index 1 ] .\n"
                           "<urn:b> a lv2:Plugin ; lv2:binary \"b.so\" , <http://x/b.so> .\n"
                           "<urn:c> a lv2:Plugin ; lv2:binary <c.so> ; lv2:port [ lv2:symbol \"y\" ] .\n"}},
         [](const auto& r, const fs::path&) {
             ASSERT_TRUE(r) << r.error();
             // A binary has to be an IRI for a local file. urn:a gets past its literal "a.so" to
             // <a.so>, but urn:b has only a literal and an http address, so it is left out without
             // an error.
             EXPECT_EQ(uris(*r), (std::vector<std::string>{"urn:a", "urn:c"}));
             // The port without an index doesn't count towards the numbering check: four ports are
             // written, and the three that remain run 0 to 2.
             EXPECT_EQ(indexes((*r)[0]), (std::vector<std::uint32_t>{0, 1, 2}));
             // Dropping urn:c's only port leaves it without ports, which is still a valid plug-in.
             EXPECT_TRUE((*r)[1].ports.empty());
         }},
        {"versions, names and vendors",
         {{"manifest.ttl",
           "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ; lv2:minorVersion 2 ; lv2:microVersion 10 ; rdfs:label \"L\" ;"
           " doap:maintainer [ doap:homepage <http://x> ] ; doap:developer [ foaf:name \"Dev\" ] .\n"
           "<urn:b> a lv2:Plugin ; lv2:binary <a.so> ; lv2:minorVersion 1.5 ; doap:maintainer \"Plain\" ;"
           " doap:name \"B\" ; rdfs:label \"not this\" .\n"
           "<urn:c> a lv2:Plugin ; lv2:binary <a.so> ; lv2:minorVersion 0 ; lv2:microVersion 2 ;"
           " doap:maintainer [ foaf:name \"M\" ] , [ foaf:name \"N\" ] ; doap:developer [ foaf:name \"D\" ] .\n"
           "<urn:d> a lv2:Plugin ; lv2:binary <a.so> ; lv2:microVersion 3 .\n"}},
         [](const auto& r, const fs::path&) {
             ASSERT_TRUE(r) << r.error();
             ASSERT_EQ(r->size(), 4u);
             const auto& p = *r;
             // The version is text, minor then micro, so 2 and 10 give "2.10" and not the number
             // 2.1.
             EXPECT_EQ(p[0].version, "2.10");
             // rdfs:label is used only because there is no doap:name; urn:b below has both, and
             // there doap:name wins.
             EXPECT_EQ(p[0].name, "L");
             // The maintainer has a homepage but no foaf:name, so the search moves on to the
             // developer.
             EXPECT_EQ(p[0].vendor, "Dev");
             // Without a micro version the minor version stands alone, fraction included.
             EXPECT_EQ(p[1].version, "1.5");
             EXPECT_EQ(p[1].name, "B");
             // A maintainer written as a plain literal is itself the vendor name.
             EXPECT_EQ(p[1].vendor, "Plain");
             // A minor version of 0 counts as present, so it isn't dropped from the text.
             EXPECT_EQ(p[2].version, "0.2");
             // The first of two maintainers wins, and the developer isn't consulted once a
             // maintainer has a name.
             EXPECT_EQ(p[2].vendor, "M");
             // A micro version alone gives no version at all, not ".3" or "0.3".
             EXPECT_EQ(p[3].version, "");
             // With neither doap:name nor rdfs:label, the URI serves as the name.
             EXPECT_EQ(p[3].name, "urn:d");
             EXPECT_EQ(p[3].vendor, "");
         }},
        {"instrument flag and missing features by column",
         {{"manifest.ttl",
           "<urn:a> a lv2:Plugin , lv2:InstrumentPlugin ; lv2:binary <a.so> ;"
           " lv2:requiredFeature lv2:isLive , lv2:inPlaceBroken , state:loadDefaultState ,"
           " <http://lv2plug.in/ns/extensions/ui#parent> , state:loadDefaultState ; ui:ui <urn:ui> .\n"
           "<urn:ui> a ui:X11UI ; ui:binary <ui.so> ; lv2:requiredFeature ui:parent , ui:idleInterface ,"
           " <http://lv2plug.in/ns/ext/worker#schedule> , <http://lv2plug.in/ns/ext/instance-access> .\n"}},
         [](const auto& r, const fs::path& bundle) {
             ASSERT_TRUE(r) << r.error();
             const auto& p = (*r)[0];
             EXPECT_TRUE(p.instrument);
             const std::string load = "http://lv2plug.in/ns/ext/state#loadDefaultState";
             // lv2:isLive and lv2:inPlaceBroken are not reported. The rest keep statement order
             // and duplicates, so loadDefaultState appears twice. ui:parent counts as missing
             // here, though not for the user interface below: the two are judged by different
             // sets.
             EXPECT_EQ(p.missing_features,
                       (std::vector<std::string>{load, "http://lv2plug.in/ns/extensions/ui#parent", load}));
             ASSERT_TRUE(p.ui);
             EXPECT_EQ(p.ui->uri, "urn:ui");
             EXPECT_EQ(p.ui->binary, bundle / "ui.so");
             // Of the four features the interface requires, only the worker's schedule is
             // reported; ui:parent, ui:idleInterface and instance-access are accepted for an
             // interface.
             EXPECT_EQ(p.ui->missing_features, (std::vector<std::string>{"http://lv2plug.in/ns/ext/worker#schedule"}));
         }},
        {"user interface choice: X11 with a .so binary only",
         {{"manifest.ttl",
           "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ; ui:ui <urn:win> , <urn:dll> , <urn:gtk> , <urn:nobin> ,"
           " <urn:x11> , <urn:x11b> .\n"
           "<urn:win> a ui:WindowsUI ; ui:binary <w.dll> .\n"
           "<urn:dll> a ui:X11UI ; ui:binary <x.DLL> .\n"
           "<urn:gtk> a ui:GtkUI ; ui:binary <g.so> .\n"
           "<urn:nobin> a ui:X11UI .\n"
           "<urn:x11> a ui:X11UI ; ui:binary \"lit.so\" ; lv2:binary <x11.so> ; rdfs:seeAlso <ui.ttl> .\n"
           "<urn:x11b> a ui:X11UI ; ui:binary <second.so> .\n"
           "<urn:b> a lv2:Plugin ; lv2:binary <a.so> ; ui:ui <urn:win> .\n"},
          {"ui.ttl", "<urn:x11> lv2:requiredFeature <urn:feature:x> .\n"}},
         [](const auto& r, const fs::path& bundle) {
             ASSERT_TRUE(r) << r.error();
             const auto& ui = (*r)[0].ui;
             ASSERT_TRUE(ui);
             // The candidates are tried in the order listed: urn:win and urn:gtk have the wrong
             // type, urn:dll's file doesn't end in .so and urn:nobin has no file. urn:x11 is the
             // first that fits, so urn:x11b, which fits as well, isn't used.
             EXPECT_EQ(ui->uri, "urn:x11");
             // The literal in ui:binary is passed over and the IRI in lv2:binary taken instead.
             EXPECT_EQ(ui->binary, bundle / "x11.so");
             // This feature is stated only in ui.ttl, so the interface's own seeAlso file must be
             // read before its features are collected.
             EXPECT_EQ(ui->missing_features, (std::vector<std::string>{"urn:feature:x"}));
             // urn:b offers only a Windows interface; it is still listed, just without one.
             EXPECT_FALSE((*r)[1].ui);
         }},
        {"presets: typed and applying, labelled or named by their URI, neighbours once",
         {{"manifest.ttl",
           "<urn:a> a lv2:Plugin ; lv2:binary <a.so> .\n"
           "<urn:b> a lv2:Plugin ; lv2:binary <a.so> .\n"
           "<urn:p1> a pset:Preset ; lv2:appliesTo <urn:a> ; rdfs:label \"Warm\" ; rdfs:seeAlso <p1.ttl> , <http://x> .\n"
           "<urn:p1> a pset:Preset .\n"
           "<urn:p2> a pset:Preset ; lv2:appliesTo <urn:b> , <urn:a> ; rdfs:seeAlso <missing.ttl> .\n"
           "<urn:p1> a pset:Preset .\n"
           "<urn:p3> a pset:Preset ; lv2:appliesTo <urn:b> .\n"
           "<urn:p4> lv2:appliesTo <urn:a> .\n"}},
         [](const auto& r, const fs::path& bundle) {
             ASSERT_TRUE(r) << r.error();
             const auto& presets = (*r)[0].presets;
             // The type statements name p1, p1, p2, p1, p3. Those applying to urn:a are p1, p1,
             // p2, p1, and merging equal neighbours leaves p1, p2, p1. p4 applies to urn:a but
             // isn't typed as a preset.
             ASSERT_EQ(presets.size(), 3u);
             // The preset's files hold local paths only, so the http address is dropped. p1.ttl
             // was not written to the folder, yet it is listed.
             EXPECT_EQ(presets[0], (Lv2PresetDescription{"urn:p1", "Warm", {bundle / "p1.ttl"}}));
             // No label is found, so the URI takes its place, and the file that doesn't exist
             // stays in the list.
             EXPECT_EQ(presets[1], (Lv2PresetDescription{"urn:p2", "urn:p2", {bundle / "missing.ttl"}}));
             EXPECT_EQ(presets[2].uri, "urn:p1");
             ASSERT_EQ((*r)[1].presets.size(), 2u);
             EXPECT_EQ((*r)[1].presets[1].uri, "urn:p3");
         }},
        {"presets labelled only in their own files: each file read once for the labels; a broken one gives none",
         {{"manifest.ttl",
           "<urn:a> a lv2:Plugin ; lv2:binary <a.so> .\n"
           "<urn:p1> a pset:Preset ; lv2:appliesTo <urn:a> ; rdfs:seeAlso <presets.ttl> .\n"
           "<urn:p2> a pset:Preset ; lv2:appliesTo <urn:a> ; rdfs:seeAlso <presets.ttl> .\n"
           "<urn:p3> a pset:Preset ; lv2:appliesTo <urn:a> ; rdfs:seeAlso <broken.ttl> , <presets.ttl> .\n"
           "<urn:p4> a pset:Preset ; lv2:appliesTo <urn:a> ; rdfs:label \"Kept\" ; rdfs:seeAlso <presets.ttl> .\n"},
          {"presets.ttl", "<urn:p1> rdfs:label \"Triad\" ; rdfs:label \"Second\" .\n"
                          "<urn:p3> rdfs:label \"Sus2\" .\n<urn:p4> rdfs:label \"Other\" .\n"},
          {"broken.ttl", "<urn:p3> rdfs:label \"Lost\" ; .. \n"}},
         [](const auto& r, const fs::path&) {
             // A preset file that can't be parsed doesn't fail the bundle, unlike a plug-in's
             // seeAlso file.
             ASSERT_TRUE(r) << r.error();
             std::vector<std::string> labels;
             for (const auto& preset : (*r)[0].presets) labels.push_back(preset.label);
             // p1 takes the first of its two labels and p2 has none anywhere, so its URI is used.
             // p3 gets nothing from broken.ttl, even though "Lost" stands before the syntax error,
             // and goes on to presets.ttl. p4 keeps the manifest's label over the one in the file.
             EXPECT_EQ(labels, (std::vector<std::string>{"Triad", "urn:p2", "Sus2", "Kept"}));
         }},
        {"writable parameters: labelled ones numbered in order",
         {{"manifest.ttl", "<urn:a> a lv2:Plugin ; lv2:binary <a.so> ; patch:writable <urn:p:x> , <urn:p:y> , <urn:p:z> .\n"
                           "<urn:p:x> rdfs:label \"X\" . <urn:p:z> rdfs:label \"Z\" .\n"}},
         [](const auto& r, const fs::path&) {
             ASSERT_TRUE(r) << r.error();
             const auto& w = (*r)[0].writable_parameters;
             ASSERT_EQ(w.size(), 2u);
             EXPECT_EQ(w[0].index, 10000u);
             // Numbers start at 10000 and are given after the unlabelled urn:p:y is dropped, so
             // urn:p:z gets 10001 and not 10002.
             EXPECT_EQ(w[1].index, 10001u);
             EXPECT_EQ(w[1].symbol, "urn:p:z");
         }},
        {"an empty manifest lists nothing",
         {{"manifest.ttl", ""}},
         [](const auto& r, const fs::path&) {
             // The file still holds the prefix lines but makes no statements; that is a success
             // with an empty list, not an error.
             ASSERT_TRUE(r) << r.error();
             EXPECT_TRUE(r->empty());
         }},
    };
    return table;
}

TEST(Lv2Bundle, HandWrittenBundles) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so files left by one case can't be found by the next.
        TempFolder tmp("lv2bundle");
        const fs::path bundle = tmp.path / "b.lv2";
        fs::create_directories(bundle);
        // Each stream is a temporary that closes at the end of its statement, so the text is on
        // disk before the bundle is read. Binary mode keeps the newlines as written.
        for (const auto& [name, text] : c.files)
            std::ofstream(bundle / name, std::ios::binary) << kBundlePrefixes << text;
        c.check(read_lv2_bundle(bundle), bundle);
    }
}

}  // namespace
}  // namespace ortle::plughost
