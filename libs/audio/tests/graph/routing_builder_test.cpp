/*
 * Checks how an arrangement's buses, sends, automation and instrument inputs become a bus graph,
 * and when a routing is refused because an instrument would hear itself. Small builders make the
 * project objects; the tests pass them to prepare_bus_graph, check_routing or build_bus_graph and
 * compare indices, linear levels, point lists or exact sentences. Project objects refer to each
 * other by string id, while the graph refers by position, so the order in which buses and tracks
 * are listed decides the expected numbers. build_bus_graph takes a graph that prepare_bus_graph
 * has already made. The last test compares check_routing with a reachability search in Python over
 * random routings.
 */
#include "ortle/audio/graph/routing_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

using project::Arrangement;

// The output is a string id, resolved only when the graph is built, so a test can name a bus that
// comes later in the list, a hardware pair such as "hw:2", or nothing at all.
project::Bus make_bus(std::string id, std::string name, std::optional<std::string> output = std::nullopt) {
    project::Bus bus;
    bus.id = std::move(id);
    bus.name = std::move(name);
    bus.routing.output = std::move(output);
    return bus;
}

project::Routing routing(std::optional<std::string> output, std::vector<project::BusSend> sends = {}) {
    return project::Routing{std::move(output), std::move(sends)};
}

// The level is given in decibels, while the graph holds it as a linear factor: -6 dB becomes
// 10^(-6/20), about 0.501.
project::BusSend send(std::string bus, float level_db = 0.0f) {
    project::BusSend s;
    s.bus = std::move(bus);
    s.level_db = level_db;
    return s;
}

project::TrackSetup setup(std::string id, std::optional<std::string> name, std::optional<std::string> input = std::nullopt,
                          project::Routing route = {}) {
    project::TrackSetup s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.routing = std::move(route);
    // The input channel lives inside the plug-in source, so without one the source keeps its
    // default. An empty PluginRef is enough here, as these tests look only at the routing.
    if (input) s.source = project::Plugin{project::PluginRef{}, std::move(input)};
    return s;
}

// The effect is either the id of an effect on the same bus or "mix", which addresses the bus's own
// gain and pan. The ramp flag comes out as the third member of RampPoint, 0 or 1.
project::BusAutomationPoint point(double at, std::string effect, std::string param, float value, bool ramp = false) {
    return project::BusAutomationPoint{at, std::move(effect), std::move(param), value, ramp};
}

project::EffectSpec effect(std::string id) {
    project::EffectSpec fx;
    fx.id = std::move(id);
    fx.kind = "drive.boost";
    return fx;
}

TEST(RoutingBuilder, OutputsNameBusesThenHardwarePairsElseTheMaster) {
    Arrangement arrangement;
    // The second bus has an id shaped like a hardware pair, so "hw:1" shows that bus ids are tried
    // first: it gives bus 1 and no pair.
    arrangement.buses = {make_bus("b-1", "Reverb"), make_bus("hw:1", "Odd bus")};
    struct Case {
        std::optional<std::string> output;
        std::optional<std::uint32_t> bus;
        std::optional<std::uint16_t> pair;
    };
    // Pairs 0 to 7 are accepted, with a plus sign or leading zeros allowed, so "hw:007" is 7.
    // Anything else falls back to the master, with both fields empty. 65536 is in the list because
    // it would wrap to 0 in the 16-bit pair number if it were narrowed before the range check.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, std::nullopt}, {"b-1", 0, std::nullopt},  {"hw:1", 1, std::nullopt},
        {"hw:0", std::nullopt, 0},                  {"hw:7", std::nullopt, 7}, {"hw:+3", std::nullopt, 3},
        {"hw:007", std::nullopt, 7},                {"hw:8", std::nullopt, std::nullopt},
        {"hw:", std::nullopt, std::nullopt},        {"hw:-1", std::nullopt, std::nullopt},
        {"hw:1a", std::nullopt, std::nullopt},      {"HW:1", std::nullopt, std::nullopt},
        {"hw:65536", std::nullopt, std::nullopt},   {"b-9", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<project::Routing> routes = {routing(c.output)};
        const auto graph = prepare_bus_graph(arrangement, routes);
        ASSERT_TRUE(graph);
        EXPECT_EQ(graph->slot_routes[0].output, c.bus) << c.output.value_or("master");
        EXPECT_EQ(graph->slot_routes[0].hardware_output, c.pair) << c.output.value_or("master");
    }
}

TEST(RoutingBuilder, SendsBecomeLinearLevelsAndMutedSendsSilent) {
    Arrangement arrangement;
    arrangement.buses = {make_bus("b-1", "A"), make_bus("b-2", "B")};
    project::BusSend automated = send("b-2", -6.0f);
    automated.pre_fader = true;
    // The points are out of time order and two share the time 1.0, so the expected list shows both
    // the sorting and that -9 stays ahead of -12 as written.
    automated.automation = {{2.0, "level", -3.0f, true}, {1.0, "level", -9.0f, false}, {1.0, "level", -12.0f, false}};
    // At 0 dB this send would have the linear level 1, so the 0 expected below can only come from
    // the mute. Its automation point must go too, or it could raise the level again.
    project::BusSend muted = send("b-1", 0.0f);
    muted.mute = true;
    muted.automation = {{0.0, "level", 0.0f, false}};
    project::AudioTrack track;
    track.id = "a-1";
    // Of the four sends, the one to "b-7" has no bus and is dropped, so the muted send moves up to
    // index 1 and the silent one to index 2.
    track.routing = routing("b-2", {automated, send("b-7"), muted, send("b-1", project::silent_db)});
    arrangement.audio_tracks = {track};
    const auto graph = prepare_bus_graph(arrangement, {});
    ASSERT_TRUE(graph);
    const TrackRoute& r = graph->audio_routes[0];
    EXPECT_EQ(r.output, 1u);
    ASSERT_EQ(r.sends.size(), 3u);  // the send to an unknown bus is left out
    EXPECT_EQ(r.sends[0].bus, 1u);
    EXPECT_NEAR(r.sends[0].level, 0.5011872f, 1e-6f);
    EXPECT_TRUE(r.sends[0].pre_fader);
    // Points stay in decibels, unlike the send's linear level.
    EXPECT_EQ(r.sends[0].level_points,
              (std::vector<RampPoint>{{1.0, -9.0f, 0}, {1.0, -12.0f, 0}, {2.0, -3.0f, 1}}));  // stable by time
    EXPECT_EQ(r.sends[1].level, 0.0f);
    EXPECT_TRUE(r.sends[1].level_points.empty());
    EXPECT_EQ(r.sends[2].level, 0.0f);  // −∞ dB
    // One bit per bus, bit 0 for b-1 and bit 1 for b-2. Only the muted and the silent send lead to
    // b-1, so its bit shows that reach counts connections whatever their level.
    EXPECT_EQ(graph->audio_reach[0], 0b11u);
}

TEST(RoutingBuilder, BusesCarryTheirMixAutomationAndEffectLanes) {
    Arrangement arrangement;
    project::Bus cue = make_bus("b-1", "Cue", "hw:2");
    cue.kind = project::BusKind::Cue;
    cue.mix = {-6.0f, 0.5f, true, false};
    // The group feeds a bus listed before it, so the processing order can't simply be the list
    // order.
    project::Bus group = make_bus("b-2", "Group", "b-1");
    group.effects = {effect("fx-1"), effect("fx-2")};
    // The last two points name an effect that isn't on the bus and a mix parameter other than gain
    // or pan. Both are dropped without an error, which is why just two effect lanes are expected.
    group.automation = {point(3.0, "mix", "gain", -3.0f), point(1.0, "mix", "gain", -9.0f, true),
                        point(0.5, "mix", "pan", 0.25f),  point(2.0, "fx-2", "drive", 0.5f),
                        point(1.0, "fx-1", "level", 1.0f), point(1.0, "fx-2", "drive", 0.25f),
                        point(0.0, "fx-9", "drive", 1.0f), point(0.0, "mix", "volume", 1.0f)};
    arrangement.buses = {cue, group};
    arrangement.master.effects = {effect("fx-3")};
    arrangement.master.automation = {point(5.0, "mix", "gain", -1.0f), point(4.0, "mix", "gain", -2.0f),
                                     point(4.0, "mix", "pan", 1.0f), point(1.0, "fx-3", "tone", 7.0f)};
    const auto graph = prepare_bus_graph(arrangement, {});
    ASSERT_TRUE(graph) << graph.error();
    const BusEntry& c = graph->buses[0];
    EXPECT_EQ(c.hardware_output, 2u);
    EXPECT_NEAR(c.gain, 0.5011872f, 1e-6f);
    EXPECT_EQ(c.pan, 0.5f);
    EXPECT_TRUE(c.muted);
    EXPECT_TRUE(c.cue);
    // Bit 0 stands for the bus at index 0, the cue bus.
    EXPECT_EQ(graph->cue_mask, 1u);
    const BusEntry& g = graph->buses[1];
    EXPECT_EQ(g.output, 0u);
    EXPECT_EQ(g.gain, 1.0f);
    EXPECT_EQ(g.gain_points, (std::vector<RampPoint>{{1.0, -9.0f, 1}, {3.0, -3.0f, 0}}));
    EXPECT_EQ(g.pan_points, (std::vector<RampPoint>{{0.5, 0.25f, 0}}));
    ASSERT_EQ(g.effect_lanes.size(), 2u);
    // A lane holds the effect's position in the bus's list, not its id: fx-2 is 1. The lanes don't
    // follow the effect order, since the one for fx-2 comes first here.
    EXPECT_EQ(g.effect_lanes[0].effect, 1u);
    EXPECT_EQ(g.effect_lanes[0].param, "drive");
    EXPECT_EQ(g.effect_lanes[0].points, (std::vector<RampPoint>{{1.0, 0.25f, 0}, {2.0, 0.5f, 0}}));
    // NaN compares unequal to every number, so a fresh lane's last value can't match a real one.
    EXPECT_TRUE(std::isnan(g.effect_lanes[0].last.load()));
    EXPECT_EQ(g.effect_lanes[1].effect, 0u);
    EXPECT_EQ(g.effect_lanes[1].param, "level");
    EXPECT_EQ(graph->master_gain_points, (std::vector<RampPoint>{{4.0, -2.0f, 0}, {5.0, -1.0f, 0}}));
    // The master's pan point at 4.0 makes neither a gain point nor an effect lane.
    ASSERT_EQ(graph->master_effect_lanes.size(), 1u);
    EXPECT_EQ(graph->master_effect_lanes[0].param, "tone");
    // A bus must come before the one it feeds, so that its sound is ready in time: group (1), then
    // cue (0).
    EXPECT_EQ(graph->bus_order, (std::vector<std::uint32_t>{1, 0}));
}

TEST(RoutingBuilder, CompilerSentencesComeThrough) {
    Arrangement loop;
    loop.buses = {make_bus("b-1", "A", "b-2"), make_bus("b-2", "B", "b-1")};
    EXPECT_EQ(prepare_bus_graph(loop, {}).error(), "A bus feeds itself through its output.");
    Arrangement many;
    // 65 is the first count over the limit. The ids run from b-0 to b-64 and differ, so the shared
    // name "B" plays no part in the refusal.
    for (int i = 0; i < 65; ++i) many.buses.push_back(make_bus("b-" + std::to_string(i), "B"));
    EXPECT_EQ(prepare_bus_graph(many, {}).error(), "At most 64 buses.");
    // Without any instrument input the routing check never gets that far.
    EXPECT_TRUE(check_routing(many, {}, std::nullopt));
}

Arrangement named_channels() {
    Arrangement arrangement;
    project::MidiTrack midi;
    midi.id = "m-1";
    midi.name = "Keys";
    arrangement.midi_tracks = {midi};
    project::AudioTrack audio;
    audio.id = "a-1";
    audio.name = "Vocals";
    arrangement.audio_tracks = {audio};
    // The second bus shares the id "t-1" with a tab track, which lets the tests see that slots are
    // looked up before buses.
    arrangement.buses = {make_bus("b-1", "Verb"), make_bus("t-1", "Shadow")};
    return arrangement;
}

TEST(RoutingBuilder, ChannelsResolveInKindOrderAndHaveNames) {
    const Arrangement arrangement = named_channels();
    // Slots number the tab tracks first and the MIDI tracks after them, so with three tabs "m-1"
    // is slot 3.
    const std::vector<std::string> tabs = {"t-1", "t-2", "t-3"};
    struct Case {
        std::string id;
        std::optional<InputSource> node;
    };
    for (const Case& c : {Case{"t-1", InputSource{InputKind::Slot, 0}}, Case{"t-3", InputSource{InputKind::Slot, 2}},
                          Case{"m-1", InputSource{InputKind::Slot, 3}}, Case{"a-1", InputSource{InputKind::AudioTrack, 0}},
                          Case{"b-1", InputSource{InputKind::Bus, 0}}, Case{"x", std::nullopt}}) {
        EXPECT_EQ(resolve_route_node(arrangement, tabs, c.id), c.node) << c.id;
    }
    // A blank or absent name falls back to the position counted from one, so slot 1 is "Track 2".
    const std::vector<std::optional<std::string>> names = {"Lead", "   ", std::nullopt};
    struct Name {
        InputSource node;
        std::string name;
    };
    // Slot 4, audio track 1 and bus 2 lie past the end of their lists. They still get a numbered
    // name, so a caller can put any node into a sentence.
    for (const Name& n : {Name{{InputKind::Slot, 0}, "Lead"}, Name{{InputKind::Slot, 1}, "Track 2"},
                          Name{{InputKind::Slot, 2}, "Track 3"}, Name{{InputKind::Slot, 3}, "Keys"},
                          Name{{InputKind::Slot, 4}, "Track 5"}, Name{{InputKind::AudioTrack, 0}, "Vocals"},
                          Name{{InputKind::AudioTrack, 1}, "Audio track 2"}, Name{{InputKind::Bus, 1}, "Shadow"},
                          Name{{InputKind::Bus, 2}, "Bus 3"}}) {
        EXPECT_EQ(route_node_name(arrangement, names, n.node), n.name);
    }
}

TEST(RoutingBuilder, RoutingCheckReportsFeedbackInTheUsersWords) {
    Arrangement arrangement = named_channels();
    // The mute makes no difference to the check: a muted send still counts as a path from the
    // track to the bus.
    project::BusSend muted = send("b-1");
    muted.mute = true;
    struct Case {
        std::string name;
        std::vector<project::TrackSetup> setups;
        std::optional<std::string> midi_input;
        std::optional<std::string> focus;
        std::string sentence;  // empty: fine
    };
    const std::string lead_from_verb =
        "Lead can't take its input from Verb: Lead's own sound reaches Verb, so it would feed back into itself. "
        "Choose another channel, or send Lead somewhere else first.";
    // In the two-loop cases sound runs from Lead to Verb by its output, from Verb to Keys by the
    // input, and from Keys to Lead by the input. Reach therefore has to pass through instrument
    // inputs as well as outputs and sends. The focus only picks which loop is reported; if the
    // focused channel has none, the first is reported.
    const std::vector<Case> cases = {
        {"no inputs", {setup("t-1", "Lead")}, std::nullopt, std::nullopt, ""},
        {"its own sound", {setup("t-1", "Lead", "t-1")}, std::nullopt, std::nullopt, "Lead can't take its own sound as its input."},
        {"a bus it sends to through a muted send", {setup("t-1", "Lead", "b-1", routing(std::nullopt, {muted}))},
         std::nullopt, std::nullopt, lead_from_verb},
        {"an audio track never feeds back", {setup("t-1", "Lead", "a-1", routing("b-1"))}, std::nullopt, std::nullopt, ""},
        {"an unknown input is no input", {setup("t-1", "Lead", "nothing")}, std::nullopt, std::nullopt, ""},
        {"a blank name is the position", {setup("t-0", ""), setup("t-1", " ", "t-1")}, std::nullopt, std::nullopt,
         "Track 2 can't take its own sound as its input."},
        // Lead plays into Verb and takes Keys; Keys plays into Verb and takes Verb: two loops.
        {"the first of two loops", {setup("t-1", "Lead", "m-1", routing("b-1"))}, "b-1", std::nullopt,
         "Lead can't take its input from Keys: Lead's own sound reaches Keys, so it would feed back into itself. "
         "Choose another channel, or send Lead somewhere else first."},
        {"the focus track's loop", {setup("t-1", "Lead", "m-1", routing("b-1"))}, "b-1", "m-1",
         "Keys can't take its input from Verb: Keys's own sound reaches Verb, so it would feed back into itself. "
         "Choose another channel, or send Keys somewhere else first."},
        {"a focus without a loop", {setup("t-1", "Lead", "m-1", routing("b-1"))}, "b-1", "a-1",
         "Lead can't take its input from Keys: Lead's own sound reaches Keys, so it would feed back into itself. "
         "Choose another channel, or send Lead somewhere else first."},
    };
    for (const Case& c : cases) {
        // The arrangement is shared by all cases, so the routing and source of Keys are set afresh
        // each time; otherwise the input of one case would carry over into the next.
        arrangement.midi_tracks[0].routing = routing("b-1");
        arrangement.midi_tracks[0].source =
            c.midi_input ? project::SoundSource(project::Plugin{{}, c.midi_input}) : project::SoundSource(project::BuiltIn{});
        const auto result = check_routing(arrangement, c.setups, c.focus);
        if (c.sentence.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << (result ? "" : result.error());
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), c.sentence) << c.name;
        }
    }
}

TEST(RoutingBuilder, BuildingSwitchesOffEachInputThatWouldFeedBack) {
    // Two instruments, each taking the other's output bus: only the first loses its input.
    Arrangement arrangement;
    arrangement.buses = {make_bus("b-1", "Bus A"), make_bus("b-2", "Bus B")};
    project::MidiTrack keys;
    keys.id = "m-1";
    keys.name = "Keys";
    keys.routing = routing("b-2");
    arrangement.midi_tracks = {keys};
    // One route per slot: the two tab tracks, then Keys, whose entry repeats the routing set on
    // the track itself. The inputs below follow the same slot order.
    const std::vector<project::Routing> routes = {routing("b-1"), routing(std::nullopt), routing("b-2")};
    auto graph = prepare_bus_graph(arrangement, routes);
    ASSERT_TRUE(graph);
    const std::vector<std::string> tabs = {"t-1", "t-2"};
    // Track 1 plays into Bus A, Keys takes Bus A and plays into Bus B, and Track 1 takes Bus B.
    // Dropping Track 1's input opens that circle, so Keys may keep Bus A. Track 2 names itself and
    // loses its input on its own account.
    const std::vector<std::optional<std::string>> inputs = {"b-2", "t-2", "b-1"};
    const BuiltBusGraph built = build_bus_graph(*graph, arrangement, tabs, inputs);
    EXPECT_EQ(built.warnings,
              (std::vector<std::string>{
                  "Track 1 can't take its input from Bus B: Track 1's own sound reaches Bus B, so it would feed back "
                  "into itself. Choose another channel, or send Track 1 somewhere else first. Its input is off.",
                  "Track 2 can't take its own sound as its input. Its input is off."}));
    EXPECT_EQ(built.graph.input_sources,
              (InputSources{std::nullopt, std::nullopt, InputSource{InputKind::Bus, 0}}));
    // Unknown ids are no input; nothing to warn about.
    const std::vector<std::optional<std::string>> unknown = {"zz", std::nullopt};
    // The same prepared graph is built a second time, with two inputs instead of three, and the
    // result must hold nothing from the first build.
    const BuiltBusGraph quiet = build_bus_graph(*graph, arrangement, tabs, unknown);
    EXPECT_TRUE(quiet.warnings.empty());
    EXPECT_EQ(quiet.graph.input_sources, (InputSources{std::nullopt, std::nullopt}));
}

// Random routings without bus loops (a bus outputs only to a later one), with plug-in inputs on
// some tab tracks: check_routing refuses exactly when, in the graph of outputs, the tracks' sends
// and instrument inputs, some instrument's input is the instrument itself or reachable from it, as
// scipy.sparse.csgraph's breadth-first reachability says.
TEST(CheckRouting, AgreesWithScipyReachabilityOnRandomRoutings) {
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with scipy is not installed";
    base::testing::TempFolder folder("routing");
    // A fixed seed makes a failing case repeatable with the same standard library. The
    // distribution's algorithm is left to the library, so another one may draw other routings.
    std::mt19937 random(66);
    constexpr int kTabs = 4, kAudio = 2, kBuses = 4, kCases = 120;
    // Gives 0 to n - 1, so n must be at least 1; callers test that a bus remains before drawing
    // one.
    const auto draw = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // One numbering serves both the ids and the Python graph: 0 to 3 are tabs, 4 and 5 audio
    // tracks, 6 to 9 buses. Node 7, for example, is "b-2".
    const auto channel_id = [](int node) {
        if (node < kTabs) return "t-" + std::to_string(node + 1);
        if (node < kTabs + kAudio) return "a-" + std::to_string(node - kTabs + 1);
        return "b-" + std::to_string(node - kTabs - kAudio + 1);
    };
    int loops = 0;
    std::string lines;  // per case: the verdict, then "from>to" edges and "input>instrument" pairs
    for (int c = 0; c < kCases; ++c) {
        Arrangement arrangement;
        std::vector<project::TrackSetup> setups(kTabs);
        std::string edges;
        // Buses play no sends: only their outputs are edges.
        const auto route = [&](int node, project::Routing& r, int first_bus, bool sends = true) {
            // For the last bus first_bus equals kBuses, so nothing is drawn and it stays on the
            // master. The test must come first, as draw(0) would ask for an empty range.
            if (first_bus < kBuses && draw(2)) {
                const int b = first_bus + draw(kBuses - first_bus);
                r.output = "b-" + std::to_string(b + 1);
                edges += " " + std::to_string(node) + ">" + std::to_string(kTabs + kAudio + b);
            }
            if (sends && first_bus < kBuses && draw(3) == 0) {
                const int b = first_bus + draw(kBuses - first_bus);
                r.sends.push_back(send("b-" + std::to_string(b + 1)));
                // A send may go to the same bus as the output, which writes the edge twice. The
                // sparse matrix adds duplicates up, so the entry is 2 and still counts as one
                // connection.
                edges += " " + std::to_string(node) + ">" + std::to_string(kTabs + kAudio + b);
            }
        };
        for (int t = 0; t < kTabs; ++t) {
            setups[t].id = channel_id(t);
            route(t, setups[t].routing, 0);
            if (draw(2)) {
                // The source can be any of the ten nodes, the track itself included, so direct
                // self-inputs turn up too.
                const int from = draw(kTabs + kAudio + kBuses);
                setups[t].source = project::Plugin{project::PluginRef{"vst3", "/p", "c", "P", "V", {}}, channel_id(from)};
                // The "i" marks an edge that is also an instrument input: " 7>2i" adds the edge
                // from 7 to 2 and has the script ask whether 7 can be reached from 2.
                edges += " " + std::to_string(from) + ">" + std::to_string(t) + "i";
            }
        }
        for (int a = 0; a < kAudio; ++a) {
            project::AudioTrack track;
            track.id = channel_id(kTabs + a);
            route(kTabs + a, track.routing, 0);
            arrangement.audio_tracks.push_back(std::move(track));
        }
        for (int b = 0; b < kBuses; ++b) {
            project::Bus bus = make_bus(channel_id(kTabs + kAudio + b), "Bus");
            // Starting at b + 1 gives "b-2" only "b-3" and "b-4" to choose from.
            route(kTabs + kAudio + b, bus.routing, b + 1, false);
            arrangement.buses.push_back(std::move(bus));
        }
        const bool ok = static_cast<bool>(check_routing(arrangement, setups, std::nullopt));
        loops += !ok;
        lines += (ok ? "ok" : "loop") + edges + "\n";
    }
    // With 120 cases, more than 12 and fewer than 108 must be refused. Without these bounds a
    // check that gave the same answer every time could be compared against a lopsided sample.
    EXPECT_GT(loops, kCases / 10) << "the cases hold loops";
    EXPECT_LT(loops, kCases - kCases / 10) << "and routings without them";
    {
        // The inner block closes the stream, and so flushes it, before Python opens the file.
        std::ofstream out(folder.path / "cases.txt");
        out << lines;
    }
    // The matrix is sized for all ten nodes, so a node without edges still has a row to search
    // from. The verdict is the first word of each line, so a case with no edges is still read
    // properly. The script opens cases.txt by its bare name and so relies on running in the
    // temporary folder.
    const int status = testing::run_python_script(*python, folder.path,
        "import numpy as np\n"
        "from scipy.sparse import csr_matrix\n"
        "from scipy.sparse.csgraph import breadth_first_order\n"
        "n = " + std::to_string(kTabs + kAudio + kBuses) + "\n"
        "for k, line in enumerate(open('cases.txt')):\n"
        "    words = line.split()\n"
        "    rows, cols, inputs = [], [], []\n"
        "    for w in words[1:]:\n"
        "        a, b = w.split('>')\n"
        "        if b.endswith('i'):\n"
        "            inputs.append((int(a), int(b[:-1])))\n"
        "            a, b = int(a), int(b[:-1])\n"
        "        rows.append(int(a)); cols.append(int(b))\n"
        "    m = csr_matrix((np.ones(len(rows)), (rows, cols)), shape=(n, n))\n"
        "    loop = any(src == inst or src in set(breadth_first_order(m, inst, return_predecessors=False))\n"
        "               for src, inst in inputs)\n"
        "    if loop != (words[0] == 'loop'):\n"
        "        print('case', k, line)\n"
        "        sys.exit(1)\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ortle::audio
