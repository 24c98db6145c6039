// Plug-in panels: controls made from host parameters, the filter and kind rules, automatic and
// designed panels from host answers written here, and the panel of Debian's ZamComp (LV2)
// running in a slot on the real host, with a parameter moved through plugin_set_param.

#include "bundled/panel_spec.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document_fixture.hpp"
#include "ortle/base/sha256.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugin_hosts_end.hpp"
#include "plugins/slots/slot_requests.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"
#include "temp_folder.hpp"
#include "text_file.hpp"

namespace ortle::desktop::panel_spec_test {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;
using testing::write_text_file;

// A text that does not parse is reported as a non-fatal failure showing the text, and a default
// json::Value comes back. The calling test then runs on and can fail again further down because of
// it.
json::Value parse(std::string_view text) {
    auto value = json::parse_text(text);
    EXPECT_TRUE(value) << text;
    return value ? std::move(*value) : json::Value();
}

// A params list of `n` knobs titled "P1"…"Pn".
json::Value knobs(int n) {
    json::Array list;
    // The ids are plain integers and no entry has steps or output, so the kind rule gives a knob
    // for each. Counting from 1 lets a label name its position: the sixteenth control is "P16".
    for (int i = 1; i <= n; ++i)
        list.push_back(json::Object{{"id", i}, {"title", "P" + std::to_string(i)}});
    return list;
}

// Reduces controls to their captions so that one comparison checks content, order and count
// together.
std::vector<std::string> labels(const std::vector<PanelControl>& controls) {
    std::vector<std::string> out;
    for (const PanelControl& c : controls) out.push_back(c.label);
    return out;
}

// The streamed error() is evaluated only when the expectation fails, so it is not touched on a
// good layout. On failure an empty Layout is returned and the test goes on.
Layout layout_of(std::string_view text) {
    auto layout = read_layout_text(text);
    EXPECT_TRUE(layout) << layout.error();
    return layout ? std::move(*layout) : Layout{};
}

TEST(PanelControls, ParamSpecsTakeWhatTheHostGaveAndDefaultTheRest) {
    // Every known field is present with a usable type, plus "extra". Neither "extra" nor "output"
    // shows up in the written control.
    const json::Value full = parse(R"({"id":{"n":[1]},"title":"Cutoff","units":"Hz","steps":0,"default":1,)"
                                   R"("value":0.25,"display":"440 Hz","output":false,"extra":1})");
    // The kind is taken from the caller, not worked out from the parameter. With no caption and no
    // size given, the label falls back to the title and the size to "medium".
    PanelControl c = param_specs(full, ControlKind::Fader, std::nullopt, std::nullopt);
    EXPECT_EQ(json::write_compact(c),
              R"({"id":{"n":[1]},"label":"Cutoff","kind":"fader","size":"medium","units":"Hz","steps":0,)"
              R"("default":1.0,"value":0.25,"display":"440 Hz"})");
    c = param_specs(full, ControlKind::Knob, std::string("Freq"), std::string("large"));
    EXPECT_EQ(c.label, "Freq");  // the layout's caption even where the title differs
    EXPECT_EQ(c.size, "large");

    struct Case {
        const char* param;
        const char* control;
    };
    // A field that is absent or of the wrong type gets its default, one field at a time: title 7
    // becomes "", steps -1 or 2.5 becomes null, default "1" becomes 0.0. The id passes through as
    // it is, and value -3 is kept as -3.0, not clamped. The largest 64-bit unsigned default,
    // 18446744073709551615, is converted to the nearest double.
    const Case cases[] = {
        {"{}", R"({"id":null,"label":"","kind":"knob","size":"medium","units":"","steps":null,"default":0.0,"value":0.0,"display":""})"},
        {R"({"id":"g","title":7,"units":null,"steps":-1,"default":"1","value":-3,"display":2})",
         R"({"id":"g","label":"","kind":"knob","size":"medium","units":"","steps":null,"default":0.0,"value":-3.0,"display":""})"},
        {R"({"id":3,"title":"T","steps":2.5,"default":18446744073709551615})",
         R"({"id":3,"label":"T","kind":"knob","size":"medium","units":"","steps":null,"default":1.8446744073709552e+19,"value":0.0,"display":""})"},
        {R"({"title":"T","steps":7})",
         R"({"id":null,"label":"T","kind":"knob","size":"medium","units":"","steps":7,"default":0.0,"value":0.0,"display":""})"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(json::write_compact(param_specs(parse(k.param), ControlKind::Knob, std::nullopt, std::nullopt)),
                  k.control)
            << k.param;
}

// Two forms of match are pinned here. Names such as "bypass" must equal the whole title, so
// "Bypass " with a trailing blank stays visible. "midi cc " and "midi ch" match as prefixes, so
// "MIDI CC 7" and "MIDI Channel" are hidden. A title that is empty, missing or not a string hides
// the parameter too.
TEST(PanelControls, TheFilterHidesHousekeepingTitlesInAnyAsciiCase) {
    struct Case {
        const char* param;
        bool visible;
    };
    const Case cases[] = {
        {R"({"title":"Gain"})", true},
        {R"({"title":"BYPASS"})", false},
        {R"({"title":"Bypass "})", true},
        {R"({"title":"Sample Rate"})", false},
        {R"({"title":"sAMPLE rATE"})", false},
        {R"({"title":"Latency"})", false},
        {R"({"title":"Current Program"})", false},
        {R"({"title":"buffer size"})", false},
        {R"({"title":"MIDI CC 7"})", false},
        {R"({"title":"midi cc "})", false},
        {R"({"title":"MIDI CC"})", true},  // no blank after it
        {R"({"title":"MIDI Ch"})", false},
        {R"({"title":"MIDI Channel"})", false},
        {R"({"title":"MIDI Cl"})", true},
        {R"({"title":"\u0130bypass"})", true},  // letters outside ASCII unchanged
        {R"({"title":""})", false},
        {R"({"title":3})", false},
        {R"({"id":"x"})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(panel_param_visible(parse(c.param)), c.visible) << c.param;
}

TEST(PanelControls, TheKindRuleReadsOutputAndWholeSteps) {
    struct Case {
        const char* param;
        ControlKind kind;
    };
    // Output is tested before steps, so an output with steps 1 is a meter, but only the boolean
    // true counts: the string "true" falls through to the steps rule. From there 1 gives a toggle,
    // 2 to 11 a selector, and 12, zero, negative, fractional or non-number steps a knob.
    const Case cases[] = {
        {R"({"output":true,"steps":1})", ControlKind::Meter},
        {R"({"output":"true","steps":1})", ControlKind::Toggle},
        {R"({"steps":1})", ControlKind::Toggle},
        {R"({"steps":2})", ControlKind::Selector},
        {R"({"steps":11})", ControlKind::Selector},
        {R"({"steps":12})", ControlKind::Knob},
        {R"({"steps":0})", ControlKind::Knob},
        {R"({"steps":-2})", ControlKind::Knob},
        {R"({"steps":2.5})", ControlKind::Knob},
        {R"({"steps":"2"})", ControlKind::Knob},
        {"{}", ControlKind::Knob},
    };
    for (const Case& c : cases) EXPECT_EQ(auto_control_kind(parse(c.param)), c.kind) << c.param;
}

TEST(PanelControls, LayoutControlsMatchTrimmedTitlesIgnoringAsciiCaseAtEqualLength) {
    const json::Value list = parse(R"([{"title":"Drive"},{"title":7},{"title":"Tone Ctl"},{"title":" Mix"}])");
    // The pointers refer to elements inside list, so list must stay alive and unchanged while
    // params is in use. The used flags run parallel to params, index for index.
    std::vector<const json::Value*> params;
    for (const json::Value& p : *list.as_array()) params.push_back(&p);
    // Both used and missing are carried through all the calls below and checked once at the end,
    // so the order of the calls decides the expected contents.
    std::vector<bool> used(params.size(), false);
    std::vector<std::string> missing;
    const auto spec = [](std::string param) { return ControlSpec{std::move(param), std::nullopt, ControlKind::Fader, std::nullopt}; };
    // The layout's name is trimmed to "dRIVE" and compared without regard to case. The label still
    // comes from the parameter's own title, "Drive", because the spec has no caption.
    EXPECT_EQ(layout_control(spec("  dRIVE\t"), params, used, missing)->label, "Drive");
    // A set used flag does not block a second match; it only records that the parameter has been
    // placed at least once.
    EXPECT_EQ(layout_control(spec("DRIVE"), params, used, missing)->kind, ControlKind::Fader);  // chosen twice
    EXPECT_FALSE(layout_control(spec("Tone  Ctl"), params, used, missing));  // an extra blank inside
    EXPECT_FALSE(layout_control(spec("Mix"), params, used, missing));  // the title itself is not trimmed
    EXPECT_FALSE(layout_control(spec("\u00a0Missing "), params, used, missing));
    // Only "Drive" was matched. The entry with the numeric title 7 keeps its slot in the list and
    // stays unused, so the indexes do not shift.
    EXPECT_EQ(used, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(missing, (std::vector<std::string>{"Tone  Ctl", "Mix", "\u00a0Missing "}));  // as written

    const std::vector<PanelControl> run(5);
    // The second argument is an upper limit, not an exact count: 3 of 5 gives 3, while 9 of 5
    // gives the 5 there are.
    EXPECT_EQ(copy_controls(run, 3).size(), 3u);
    EXPECT_EQ(copy_controls(run, 9).size(), 5u);
    EXPECT_TRUE(copy_controls({}, 2).empty());
}

TEST(PluginPanels, AnAutomaticPanelHoldsSixteenControlsAndTheRestInMore) {
    // 40 visible parameters split as 16 in the section and 24 in more. P16 and P17 on either side
    // of the cut show that the order is kept and nothing is lost or repeated.
    const json::Value forty = knobs(40);
    PluginPanel panel = build_plugin_panel("Synth", &forty, nullptr, std::nullopt);
    EXPECT_FALSE(panel.designed);
    ASSERT_EQ(panel.sections.size(), 1u);
    EXPECT_EQ(panel.sections[0].title, "Synth");
    EXPECT_EQ(panel.sections[0].controls.size(), 16u);
    EXPECT_EQ(panel.sections[0].controls.back().label, "P16");
    ASSERT_EQ(panel.more.size(), 24u);
    EXPECT_EQ(panel.more.front().label, "P17");
    EXPECT_TRUE(panel.missing.empty());

    const json::Value twenty = knobs(20);
    EXPECT_EQ(build_plugin_panel("S", &twenty, nullptr, std::nullopt).more.size(), 4u);
    // The exact boundary: 16 parameters fill the section and leave more empty, where 20 leave 4
    // over.
    const json::Value sixteen = knobs(16);
    EXPECT_TRUE(build_plugin_panel("S", &sixteen, nullptr, std::nullopt).more.empty());
    // No list, or nothing visible: one section without controls.
    for (const char* params : {"null", "{}", R"([{"title":"Bypass"},{"id":1},5])"}) {
        // "null" and "{}" are not lists. In the third text each entry drops out for its own
        // reason: a hidden title, no title, and not an object.
        const json::Value value = parse(params);
        panel = build_plugin_panel("S", &value, nullptr, std::nullopt);
        ASSERT_EQ(panel.sections.size(), 1u) << params;
        EXPECT_TRUE(panel.sections[0].controls.empty());
        EXPECT_TRUE(panel.more.empty());
    }
    // A null parameter pointer is accepted and gives the same empty panel as a value that is not a
    // list. The full text also fixes that an absent credit is written as null and not left out.
    EXPECT_EQ(serialize_plugin_panel(build_plugin_panel("S", nullptr, nullptr, std::nullopt)),
              R"({"plugin":"S","designed":false,"sections":[{"title":"S","controls":[]}],"more":[],"missing":[],"credit":null})");
    // Hidden parameters take no place: the 16 are the first 16 visible ones, kinds by the rule.
    const json::Value mixed = parse(R"([{"title":"Bypass"},{"title":"On","steps":1},{"title":"Mode","steps":3},)"
                                    R"({"title":"Level","output":true},{"title":"MIDI CC 1"},{"title":"Cut"}])");
    // Six entries go in and two are filtered out, "Bypass" and "MIDI CC 1". The other four keep
    // their list order, so the index checks below can pair each one with its kind.
    panel = build_plugin_panel("S", &mixed, nullptr, std::nullopt);
    EXPECT_EQ(labels(panel.sections[0].controls), (std::vector<std::string>{"On", "Mode", "Level", "Cut"}));
    EXPECT_EQ(panel.sections[0].controls[0].kind, ControlKind::Toggle);
    EXPECT_EQ(panel.sections[0].controls[1].kind, ControlKind::Selector);
    EXPECT_EQ(panel.sections[0].controls[2].kind, ControlKind::Meter);
    EXPECT_EQ(panel.sections[0].controls[3].kind, ControlKind::Knob);
}

TEST(PluginPanels, ADesignedPanelPlacesByTitleDropsEmptySectionsAndListsWhatIsLeft) {
    const json::Value params = parse(R"([{"id":"d","title":"Drive","value":0.5},{"id":"t","title":"Tone"},)"
                                     R"({"id":"b","title":"Bypass"},{"id":"l","title":"Level","steps":1},)"
                                     R"({"id":"m","title":"Meter","output":true}])");
    // The layout mixes the cases that matter: a name with blanks and other case, a name with no
    // parameter, one parameter placed twice, a hidden parameter, a section whose entries all fail,
    // and a section with no entries.
    const Layout layout = layout_of(R"({"plugin":"X","sections":[
        {"title":"Main","controls":[{"param":" drive ","kind":"pointer","label":"Gain","size":"large"},
                                    {"param":"Nope","kind":"knob"},{"param":"DRIVE","kind":"fader"}]},
        {"title":"Empty","controls":[{"param":"Bypass","kind":"button"},{"param":"Gone ","kind":"knob"}]},
        {"title":"None","controls":[]},
        {"title":"Out","controls":[{"param":"Meter","kind":"meter","size":"small"}]}]})");
    const PluginPanel panel = build_plugin_panel("X", &params, &layout, std::nullopt);
    EXPECT_TRUE(panel.designed);
    // Four sections go in and two come out. "Empty" had entries but none gave a control, and
    // "None" had no entries; both are dropped, and the rest keep their order.
    ASSERT_EQ(panel.sections.size(), 2u);
    EXPECT_EQ(panel.sections[0].title, "Main");
    // The first entry's own label "Gain" replaces the title, while the second entry has none and
    // shows "Drive".
    EXPECT_EQ(labels(panel.sections[0].controls), (std::vector<std::string>{"Gain", "Drive"}));
    EXPECT_EQ(panel.sections[0].controls[0].kind, ControlKind::Pointer);
    EXPECT_EQ(panel.sections[0].controls[0].size, "large");
    EXPECT_EQ(panel.sections[0].controls[1].id, panel.sections[0].controls[0].id);  // one parameter, two controls
    EXPECT_EQ(panel.sections[1].title, "Out");
    EXPECT_EQ(panel.sections[1].controls[0].size, "small");
    // The hidden Bypass is placed by no entry: its title joins the missing ones.
    EXPECT_EQ(panel.missing, (std::vector<std::string>{"Nope", "Bypass", "Gone "}));
    // Only visible parameters that no entry placed end up here. Drive and Meter are placed, and
    // Bypass, being hidden, is in neither list of controls.
    EXPECT_EQ(labels(panel.more), (std::vector<std::string>{"Tone", "Level"}));
    // Leftover parameters have no layout entry to name a kind, so the automatic rule applies:
    // steps 1 makes Level a toggle.
    EXPECT_EQ(panel.more[1].kind, ControlKind::Toggle);
    EXPECT_EQ(panel.more[1].size, "medium");

    // Nothing matches: no sections, everything visible in `more`, every name missing.
    const json::Value none = knobs(3);
    const PluginPanel empty = build_plugin_panel("X", &none, &layout, std::nullopt);
    EXPECT_TRUE(empty.designed);
    EXPECT_TRUE(empty.sections.empty());
    EXPECT_EQ(labels(empty.more), (std::vector<std::string>{"P1", "P2", "P3"}));
    // Names are listed once per layout entry, in layout order and as written. " drive " and
    // "DRIVE" both appear although they would match the same title.
    EXPECT_EQ(empty.missing, (std::vector<std::string>{" drive ", "Nope", "DRIVE", "Bypass", "Gone ", "Meter"}));
    // Designed sections keep every matched control, past 16.
    std::string many = R"({"plugin":"X","sections":[{"title":"All","controls":[)";
    // Builds entries P1 to P20 with a comma before each but the first, so that they match the
    // titles made by knobs(20).
    for (int i = 1; i <= 20; ++i) many += std::string(i > 1 ? "," : "") + R"({"param":"P)" + std::to_string(i) + R"(","kind":"knob"})";
    many += "]}]}";
    const Layout twenty = layout_of(many);
    const json::Value params20 = knobs(20);
    EXPECT_EQ(build_plugin_panel("X", &params20, &twenty, std::nullopt).sections[0].controls.size(), 20u);
}

#ifdef TUNVALE_PLUGHOST

std::string zamcomp_bundle() { return "/usr/lib/lv2/ZamComp.lv2"; }

// The names of ZamComp's control ports as lv2info lists them, in port order.
std::vector<std::string> lv2info_control_names() {
    std::vector<std::string> names;
    // The pipe is closed by pclose when the pointer goes out of scope, on the early return as
    // well. Error output is discarded, so a missing lv2info shows up as an empty list, which the
    // calling test asserts against.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("lv2info urn:zamaudio:ZamComp 2>/dev/null", "r"), pclose);
    if (!pipe) return names;
    std::string all;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) all.append(buffer, n);
    bool control = false;
    std::size_t at = 0;
    while (at < all.size()) {
        // A last line without a newline gives npos, which min turns into the end of the text. Then
        // at becomes size + 1 and the loop ends.
        const std::size_t end = std::min(all.find('\n', at), all.size());
        const std::string line = all.substr(at, end - at);
        at = end + 1;
        // Each new port clears the flag before its own type line can set it again. Without this
        // reset, an audio port following a control port would be listed as a control. The scan
        // relies on the type lines coming before the name.
        if (line.find("\tPort ") != std::string::npos) control = false;
        if (line.find("#ControlPort") != std::string::npos) control = true;
        // The name must follow exactly two tabs at the start of the line, so names at other
        // indents are passed over. The text is taken from the first non-blank after "Name:".
        if (const std::size_t name = line.find("Name:"); control && name != std::string::npos && line.find("\t\tName:") == 0)
            names.push_back(line.substr(line.find_first_not_of(' ', name + 5)));
    }
    return names;
}

// Member order matters. The initialiser of table calls options(), which reads temp.path, so temp
// has to be declared first. Destruction runs in reverse, so table lets go of its slots' table
// before temp and hosts_end are destroyed.
struct ZamRig {
    testing::HostsEnd hosts_end;
    TempFolder temp{"panel-zam"};
    std::shared_ptr<PluginSlotTable> table = std::make_shared<PluginSlotTable>(options());
    std::string key = "t-1.fx-1";

    SlotTableOptions options() {
        SlotTableOptions o;
        // The host program's path is fixed at build time by the macro that also switches these
        // tests on.
        o.host_program = [] { return base::Result<fs::path>(fs::path(TUNVALE_PLUGHOST)); };
        o.calls = real_host_calls(plughost::HostOptions{.temp_folder = temp.path});
        return o;
    }
    // ZamComp copied into a shipped folder whose bundled.json lists it, and started from there.
    base::Result<SyncedSlot> start(std::string_view layouts = "") {
        // The layouts argument is raw JSON spliced into the plug-in entry right after its
        // "plugins" list, so it must be empty or begin with a comma. Call this once per rig: the
        // copy has no overwrite option and fails on files that already exist.
        const fs::path shipped = temp.path / "shipped";
        // The parent folder has to exist before the copy, since fs::copy does not create missing
        // parents.
        fs::create_directories(shipped / "lv2");
        fs::copy(zamcomp_bundle(), shipped / "lv2/ZamComp.lv2", fs::copy_options::recursive);
        testing::write_text_file(shipped / "licences/zam.txt", "ZamAudio's licence");
        testing::write_text_file(shipped / "bundled.json", std::string(R"({"plugins":[
            {"id":"zam-plugins","name":"ZamAudio","kind":"effect","authors":["Damien Zammit"],"licence":"GPL-2.0",
             "licenceFile":"licences/zam.txt","version":"4.1","website":"","source":"",
             "files":[{"path":"lv2/ZamComp.lv2","sha256":""}],"plugins":["ZamComp"])") +
                                                                      std::string(layouts) + "}]}");
        const std::string bundle = (shipped / "lv2/ZamComp.lv2").string();
        // The known plug-in and the slot request below must name the same URI and the same copied
        // bundle path, not the system one, because the credit is looked for in the shipped folder.
        table->set_known_plugins({{"lv2", "urn:zamaudio:ZamComp", bundle}});
        return sync_slot_plugins(*table, {"lv2", bundle, "urn:zamaudio:ZamComp", "ZamComp", "ZamAudio", key}, 48000);
    }
    fs::path shipped() const { return temp.path / "shipped"; }
};

TEST(PluginPanels, ZamCompInASlotGetsAnAutomaticPanelOfItsControlPortsAndASetMovesOne) {
    if (!fs::exists(zamcomp_bundle())) GTEST_SKIP() << "Debian's zam-plugins is not installed";
    // The expected captions come from lv2info and not from a fixed list, so the test compares two
    // independent readings of the same installed plug-in.
    const std::vector<std::string> ports = lv2info_control_names();
    ASSERT_FALSE(ports.empty()) << "lv2info (lilv-utils) lists no control port of ZamComp";
    std::vector<std::string> expected;
    for (const std::string& name : ports)
        if (panel_param_visible(json::Object{{"title", name}})) expected.push_back(name);

    ZamRig rig;
    auto started = rig.start();
    ASSERT_TRUE(started) << started.error();
    auto panel = plugin_panel_spec(*rig.table, rig.key, rig.shipped());
    ASSERT_TRUE(panel) << panel.error();
    EXPECT_EQ(panel->plugin, "ZamComp");
    EXPECT_FALSE(panel->designed);
    ASSERT_EQ(panel->sections.size(), 1u);
    // The automatic panel cuts after 16 controls, so section and more are joined again before
    // comparing. The check then holds for any number of ports and also proves their order.
    std::vector<PanelControl> all = panel->sections[0].controls;
    all.insert(all.end(), panel->more.begin(), panel->more.end());
    EXPECT_EQ(labels(all), expected);
    ASSERT_TRUE(panel->credit);
    EXPECT_EQ(panel->credit->id, "zam-plugins");
    // The manifest names only a path; the credit carries the text read from that file.
    EXPECT_EQ(panel->credit->licence_text, "ZamAudio's licence");
    ASSERT_EQ(panel->credit->plugins.size(), 1u);
    EXPECT_EQ(panel->credit->plugins[0].blurb, "Compressor (mono)");
    const auto meter = std::find_if(all.begin(), all.end(), [](const PanelControl& c) { return c.label == "Gain Reduction"; });
    ASSERT_NE(meter, all.end());
    EXPECT_EQ(meter->kind, ControlKind::Meter);

    // Moving the first input control through plugin_set_param: the host takes it, the panel shows it.
    const PanelControl& first = panel->sections[0].controls.at(0);
    testing::DocumentFixture fixture;
    // The target is always at least 0.25 from the current value: 0.4 goes to 0.75, and 0.5 goes to
    // 0.25. With a tolerance of 0.02, an unchanged parameter cannot pass for a moved one.
    const double target = first.value < 0.5 ? 0.75 : 0.25;
    auto set = slot_set_plugin_param(fixture.docs, *rig.table, rig.key, first.id, target);
    ASSERT_TRUE(set) << set.error();
    // The reply reads the value back, with its display text.
    ASSERT_TRUE(*set);
    // Two layers are unwrapped here: the call's result, then the optional control inside it. Both
    // were asserted above, so the dereference is valid.
    EXPECT_NEAR((*set)->value, target, 0.02);
    EXPECT_FALSE((*set)->display.empty());
    // A second panel is built from scratch, which shows that the change is held by the running
    // plug-in and not just echoed in the reply.
    auto again = plugin_panel_spec(*rig.table, rig.key, rig.shipped());
    ASSERT_TRUE(again);
    EXPECT_NEAR(again->sections[0].controls.at(0).value, target, 0.02);
    EXPECT_NE(again->sections[0].controls.at(0).value, first.value);

    // Without a shipped folder, or with no entry for the plug-in, the panel has no credit.
    EXPECT_FALSE(plugin_panel_spec(*rig.table, rig.key, std::nullopt)->credit);
    // This folder exists, but start writes bundled.json one level down, in shipped, so no entry is
    // found here.
    EXPECT_FALSE(plugin_panel_spec(*rig.table, rig.key, rig.temp.path)->credit);
    // A key no slot has: the slot's sentence, and nothing else is read.
    EXPECT_EQ(plugin_panel_spec(*rig.table, "nope", rig.shipped()).error(), "No plugin is running in slot nope.");
}

TEST(PluginPanels, ZamCompWithItsDesignedLayoutAndWithAMissingLayoutFile) {
    if (!fs::exists(zamcomp_bundle())) GTEST_SKIP() << "Debian's zam-plugins is not installed";
    ZamRig rig;
    // The manifest promises a layout file that start does not write. The slot is started once, and
    // the three states of that file are then tried against it without a restart.
    auto started = rig.start(R"(,"layouts":{"ZamComp":"layouts/zamcomp.json"})");
    ASSERT_TRUE(started) << started.error();
    // The layout's file is not there yet: the automatic panel, with its credit.
    auto panel = plugin_panel_spec(*rig.table, rig.key, rig.shipped());
    ASSERT_TRUE(panel) << panel.error();
    EXPECT_FALSE(panel->designed);
    EXPECT_TRUE(panel->credit);
    // Writing the file is enough to change the next panel, so the layout is read when the panel is
    // asked for and not when the slot starts.
    testing::write_text_file(rig.shipped() / "layouts/zamcomp.json", R"({"plugin":"ZamComp","sections":[
        {"title":"Dynamics","controls":[{"param":"threshold","kind":"fader","label":"Thr"},{"param":"Ratio","kind":"knob"},
                                        {"param":"Lookahead","kind":"knob"}]}]})");
    panel = plugin_panel_spec(*rig.table, rig.key, rig.shipped());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->designed);
    ASSERT_EQ(panel->sections.size(), 1u);
    // "threshold" finds its port despite the lower case and shows the layout's caption.
    // "Lookahead" names no port of this plug-in, so it is only reported as missing.
    EXPECT_EQ(labels(panel->sections[0].controls), (std::vector<std::string>{"Thr", "Ratio"}));
    EXPECT_EQ(panel->missing, std::vector<std::string>{"Lookahead"});
    EXPECT_FALSE(panel->more.empty());
    // A damaged layout file falls back to the automatic panel.
    testing::write_text_file(rig.shipped() / "layouts/zamcomp.json", R"({"plugin":"ZamComp"})");
    // The replacement is valid JSON but has no sections, so this covers a layout of the wrong
    // shape rather than a syntax error.
    EXPECT_FALSE(plugin_panel_spec(*rig.table, rig.key, rig.shipped())->designed);
}

#endif  // TUNVALE_PLUGHOST

}  // namespace
}  // namespace ortle::desktop::panel_spec_test
