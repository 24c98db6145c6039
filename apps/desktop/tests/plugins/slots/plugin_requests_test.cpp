// Talking to running slot plug-ins, against the real ortle-plughost and its test plug-in ("fake",
// state {"gain": x}): state and settings, the editor requests, parameters, meters, preset loads
// as undo steps (and the restore when one fails), the status list with hosts killed or stopped
// from outside, reloads through the document, and the slot commands as the front end calls them.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/document_names.hpp"
#include "app/window_handles.hpp"
#include "audio/audio_state.hpp"
#include "document_commands.hpp"
#include "document_fixture.hpp"
#include "effects/effect_catalog.hpp"
#include "fake_audio.hpp"
#include "ortle/audio/dsp/effect_chain.hpp"
#include "ortle/audio/engine/block_deadline.hpp"
#include "ortle/audio/player/chain_calls.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/history.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/status.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/client/host_link.hpp"
#include "ortle/plughost/engine/bridges.hpp"
#include "plugin_hosts_end.hpp"
#include "plugins/slots/slot_requests.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"
#include "recording_emitter.hpp"
#include "recording_slots.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace ortle::desktop::plugin_requests_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TestProgram;

bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return pred();
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<std::uint8_t> bytes(std::string_view t) { return {t.begin(), t.end()}; }

double gain_of(const std::string& state) {
    auto value = json::parse_text(state);
    double gain = -1;
    if (value)
        if (const json::Value* g = value->get("gain")) (void)g->number_as_f64(gain);
    return gain;
}

project::PluginRef fake(std::string key) { return {"fake", "", "", "Fake", "Tunvale", std::move(key)}; }

// Whether the process has ended (gone, or a zombie waiting to be reaped).
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

#ifdef TUNVALE_PLUGHOST

using testing::HostsEnd;

// A table on the real host program that records the requests it sends; `answer` may answer a
// request in place of the host (none: the host answers), with the host at hand.
struct Rig {
    HostsEnd hosts_end;
    base::testing::TempFolder temp{"requests"};
    std::vector<std::string> requests;
    std::function<std::optional<base::Result<json::Object>>(plughost::PluginHost&, const json::Value&)> answer;
    std::shared_ptr<PluginSlotTable> table = std::make_shared<PluginSlotTable>(options());

    SlotTableOptions options() {
        SlotTableOptions o;
        o.host_program = [] { return base::Result<fs::path>(fs::path(TUNVALE_PLUGHOST)); };
        SlotHostCalls real = real_host_calls(plughost::HostOptions{.temp_folder = temp.path});
        o.calls.start = real.start;
        o.calls.request = [this, request = real.request](plughost::PluginHost& host, const json::Value& r) {
            requests.push_back(json::write_compact(r));
            if (answer)
                if (auto given = answer(host, r)) return std::move(*given);
            return request(host, r);
        };
        return o;
    }
    void start(const std::string& key) { ASSERT_TRUE(sync_slot_plugins(*table, fake(key), 48000)); }
    pid_t pid_of(const std::string& key) {
        auto locked = table->lock();
        const auto it = locked.data.running.find(key);
        return it == locked.data.running.end() ? -1 : it->second.host->pid();
    }
    double gain(const std::string& key) {
        auto state = table->plugin_state(key);
        return state ? gain_of(text(*state)) : -1;
    }
    std::vector<PluginStatus> status() { return plugin_status_list(*table); }
};

TEST(SlotHostRequests, StateIsReadAndSetOnTheRealHost) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start("k"));
    EXPECT_EQ(rig.gain("k"), 0.5);  // the test plug-in starts at 0.5
    ASSERT_TRUE(rig.table->set_plugin_state("k", bytes(R"({"gain": 0.8})")));
    EXPECT_NEAR(rig.gain("k"), 0.8, 1e-6);

    // Text that is not JSON is refused with the reader's message and nothing is sent.
    const std::size_t sent = rig.requests.size();
    const auto bad = rig.table->set_plugin_state("k", bytes(""));
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("line 1"), std::string::npos) << bad.error();
    EXPECT_EQ(rig.requests.size(), sent);

    EXPECT_EQ(rig.table->plugin_state("nope").error(), "No plugin is running in slot nope.");
    // A plug-in that answers without settings gives "null"; one that fails to answer gives the name.
    rig.answer = [](plughost::PluginHost&, const json::Value& r) -> std::optional<base::Result<json::Object>> {
        if (*r.get("op")->as_string() == "getState") return json::Object{{"ok", true}};
        return std::nullopt;
    };
    EXPECT_EQ(text(*rig.table->plugin_state("k")), "null");
    rig.answer = [](plughost::PluginHost&, const json::Value&) -> std::optional<base::Result<json::Object>> {
        return base::Result<json::Object>(base::fail("busy"));
    };
    EXPECT_EQ(rig.table->plugin_state("k").error(), "Fake didn't give its settings.");
}

TEST(SlotHostRequests, EditorRequestsAndTheirAnswers) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start("k"));
    // The test plug-in has no window: the host's own sentence comes back.
    EXPECT_EQ(open_plugin_editor_body(77, *rig.table, "k").error(), "This plugin has no window.");
    EXPECT_EQ(rig.requests.back(), R"({"op":"openEditor","owner":77,"title":"Fake"})");
    EXPECT_EQ(plugin_editor_open_body(*rig.table, "k").value(), false);
    EXPECT_TRUE(close_plugin_editor_body(*rig.table, "k"));
    EXPECT_EQ(rig.requests.back(), R"({"op":"closeEditor"})");

    // No slot: the no-plug-in sentence, and no host hears the title "Plugin".
    const std::size_t sent = rig.requests.size();
    EXPECT_EQ(open_plugin_editor_body(0, *rig.table, "other").error(), "No plugin is running in slot other.");
    EXPECT_EQ(rig.requests.size(), sent);

    // `open` counts only as a boolean.
    struct Case {
        json::Object reply;
        bool open;
    };
    const std::vector<Case> cases = {
        {{{"ok", true}, {"open", true}}, true},
        {{{"ok", true}, {"open", false}}, false},
        {{{"ok", true}, {"open", 1}}, false},
        {{{"ok", true}, {"open", "true"}}, false},
        {{{"ok", true}}, false},
    };
    for (const Case& c : cases) {
        rig.answer = [&](plughost::PluginHost&, const json::Value&) -> std::optional<base::Result<json::Object>> {
            return c.reply;
        };
        EXPECT_EQ(plugin_editor_open_body(*rig.table, "k").value(), c.open) << json::write_compact(json::Value(c.reply));
    }
}

TEST(SlotHostRequests, ParamsAreTheHostsEntriesWithAnId) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start("k"));
    EXPECT_TRUE(plugin_params_body(*rig.table, "k").value().empty());  // the test plug-in's: none
    EXPECT_EQ(rig.requests.back(), R"({"op":"params"})");
    struct Case {
        const char* params;
        const char* read;
    };
    const Case cases[] = {
        // Every member as a host writes it; an LV2 id is a text.
        {R"([{"id":3,"title":"Gain","units":"dB","steps":0,"default":0.5,"value":0.25,"display":"-6 dB","output":false},
             {"id":"urn:x#level","title":"Level","units":"","steps":2,"default":null,"value":1,"display":"On","output":true}])",
         R"([{"id":3,"title":"Gain","units":"dB","steps":0,"default":0.5,"value":0.25,"display":"-6 dB","output":false},)"
         R"({"id":"urn:x#level","title":"Level","units":"","steps":2,"default":null,"value":1.0,"display":"On","output":true}])"},
        // A load list without value, display and output (VST3), and one without output (VST2).
        {R"([{"default":1,"id":7,"output":false,"steps":1,"title":"Bypass","units":""},{"id":0,"title":"Drive","value":0.5}])",
         R"([{"id":7,"title":"Bypass","units":"","steps":1,"default":1.0,"value":null,"display":"","output":false},)"
         R"({"id":0,"title":"Drive","units":"","steps":0,"default":null,"value":0.5,"display":"","output":false}])"},
        // Entries without an id, and members of another type or out of range, give nothing of theirs.
        {R"([{"title":"no id"},7,"x",null,{"id":null,"title":4,"steps":-1,"value":"0.5","output":1},
             {"id":{"n":2},"steps":2.5,"default":"1"},{"id":1,"steps":4294967296}])",
         R"([{"id":null,"title":"","units":"","steps":0,"default":null,"value":null,"display":"","output":false},)"
         R"({"id":{"n":2},"title":"","units":"","steps":0,"default":null,"value":null,"display":"","output":false},)"
         R"({"id":1,"title":"","units":"","steps":0,"default":null,"value":null,"display":"","output":false}])"},
        // A list that is not an array gives none.
        {R"({"odd":[1,"x"]})", "[]"},
        {R"("params")", "[]"},
    };
    for (const Case& c : cases) {
        const auto params = json::parse_text(c.params);
        ASSERT_TRUE(params) << c.params;
        rig.answer = [&](plughost::PluginHost&, const json::Value&) -> std::optional<base::Result<json::Object>> {
            return json::Object{{"ok", true}, {"params", *params}};
        };
        EXPECT_EQ(json::write_compact(plugin_params_body(*rig.table, "k").value()), c.read) << c.params;
    }
    rig.answer = [](plughost::PluginHost&, const json::Value&) -> std::optional<base::Result<json::Object>> {
        return json::Object{{"ok", true}};
    };
    EXPECT_TRUE(plugin_params_body(*rig.table, "k").value().empty());
    EXPECT_EQ(plugin_params_body(*rig.table, "x").error(), "No plugin is running in slot x.");
}

TEST(SlotHostRequests, MetersKeepOnlyReadableEntriesInOrder) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start("k"));
    EXPECT_TRUE(plugin_meters_body(*rig.table, "k").value().empty());  // the test plug-in's outputs: none
    const auto meters = json::parse_text(
        R"([{"id": "in", "value": 1, "display": "0 dB"}, {"value": 0.5}, {"id": 3, "value": "0.5"},
            7, {"id": {"n": 2}, "value": 0.25}, {"id": "late", "value": -2, "display": 4},
            {"id": null, "value": 18446744073709551615}])");
    ASSERT_TRUE(meters);
    rig.answer = [&](plughost::PluginHost&, const json::Value&) -> std::optional<base::Result<json::Object>> {
        return json::Object{{"ok", true}, {"meters", *meters}};
    };
    const std::vector<MeterReading> read = plugin_meters_body(*rig.table, "k").value();
    EXPECT_EQ(json::write_compact(read),
              R"([{"id":"in","value":1.0,"display":"0 dB"},{"id":{"n":2},"value":0.25,"display":""},)"
              R"({"id":"late","value":-2.0,"display":""},{"id":null,"value":1.8446744073709552e+19,"display":""}])");
    rig.answer = [](plughost::PluginHost&, const json::Value&) -> std::optional<base::Result<json::Object>> {
        return json::Object{{"ok", true}, {"meters", json::Object{}}};
    };
    EXPECT_TRUE(plugin_meters_body(*rig.table, "k").value().empty());
}

TEST(SlotStatus, RunningKilledFailedBuiltinAndSorted) {
    Rig rig;
    EXPECT_EQ(serialize_plugin_status(rig.status()), "[]");
    for (const char* key : {"a", "B", "ab"}) ASSERT_NO_FATAL_FAILURE(rig.start(key));
    {
        auto locked = rig.table->lock();
        project::PluginRef shipped{"vst3", "/old/Tunvale Amp.vst3", "ABCDEF", "Amp", "Tunvale", "Z"};
        locked.data.failed["Z"] = FailedSlot{shipped, "It would not load."};
        locked.data.shipped = {ShippedPluginEntry{"tunvale-amp", "Amp", "/opt/amp.vst3", {"abcdef"}, "Tunvale Amp.vst3", {}}};
        // A host whose load reply offered an editor window, and one that runs a mono plug-in
        // once per channel.
        locked.data.running.at("a").editor = true;
        locked.data.running.at("B").instances = 2;
    }
    EXPECT_EQ(serialize_plugin_status(rig.status()),
              R"([{"key":"B","name":"Fake","state":"running","reason":null,"latency":0,"audioInput":false,"lateBlocks":0,"editor":false,"instances":2},)"
              R"({"key":"Z","name":"Amp","state":"failed","reason":"It would not load.","latency":0,)"
              R"("audioInput":false,"lateBlocks":0,"editor":false,"builtin":"tunvale-amp","instances":1},)"
              R"({"key":"a","name":"Fake","state":"running","reason":null,"latency":0,"audioInput":false,"lateBlocks":0,"editor":true,"instances":1},)"
              R"({"key":"ab","name":"Fake","state":"running","reason":null,"latency":0,"audioInput":false,"lateBlocks":0,"editor":false,"instances":1}])");
    // The load reply says how many instances the host runs; anything but 2 is one.
    for (const auto& [given, read] : std::vector<std::pair<json::Value, std::uint32_t>>{
             {json::Value(2), 2}, {json::Value(1), 1}, {json::Value(3), 1}, {json::Value("2"), 1}, {json::Value(), 1}}) {
        json::Object reply{{"latency", 0}};
        if (!given.is_null()) reply.insert("instances", given);
        EXPECT_EQ(read_load_reply(reply).instances, read) << json::write_compact(given);
    }

    // Killed from outside: crashed with the exit text, at the next poll and at every later one.
    ASSERT_EQ(::kill(rig.pid_of("ab"), SIGKILL), 0);
    const std::string killed = "The plugin host exited (signal: 9 (SIGKILL)).";
    ASSERT_TRUE(eventually([&] { return rig.status()[3].state == "crashed"; }));
    for (int poll = 0; poll < 3; ++poll) {
        const std::vector<PluginStatus> list = rig.status();
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[3].key, "ab");
        EXPECT_EQ(list[3].state, "crashed");
        EXPECT_EQ(list[3].reason, killed);
        EXPECT_EQ(list[0].state, "running");
    }
    // Requests to the dead host get its reason at once.
    EXPECT_EQ(plugin_params_body(*rig.table, "ab").error(), killed);
}

TEST(SlotStatus, AStoppedHostIsFoundAfterItsHeartbeatStandsStillAndIsKilled) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start("k"));
    const pid_t pid = rig.pid_of("k");
    EXPECT_EQ(rig.status()[0].state, "running");
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const auto stopped_at = std::chrono::steady_clock::now();
    std::vector<PluginStatus> list;
    ASSERT_TRUE(eventually([&] {
        list = rig.status();
        return list[0].state == "crashed";
    }));
    // Two seconds from the last beat, which the host (beating every 50 ms) may have sent up to one
    // period before it was stopped.
    EXPECT_GE(std::chrono::steady_clock::now() - stopped_at, 2s - 50ms);
    EXPECT_EQ(list[0].reason, "The plugin host stopped responding.");
    EXPECT_TRUE(eventually([&] { return process_ended(pid); }));
    EXPECT_EQ(rig.status()[0].reason, "The plugin host stopped responding.");
}

// A document whose first track has the test plug-in under `key`, on an audio side that hosts its
// plug-ins in the rig's table and runs a fake engine (so pushes start slots).
struct DocumentRig {
    Rig rig;
    base::testing::TempFolder temp{"requests-doc"};
    std::shared_ptr<testing::ScriptedOpener> opener = std::make_shared<testing::ScriptedOpener>();
    testing::RecordingCrashContext crash;
    testing::FakeNeighbours fakes;
    Audio audio{services()};
    Docs docs{DocumentEngine::Parts{audio, *rig.table, crash, builtin_effect_catalog, testing::kUnsavedAudio}};
    std::string key = "t-1.fx-1";

    AudioServices services() {
        AudioServices s = fakes.put_into(testing::fake_audio_services(temp.path, opener, testing::kept_midi_ports(), &crash));
        s.plugins = rig.table;
        return s;
    }
    void open(std::optional<project::PluginRef> plugin = std::nullopt) {
        (void)testing::run_fake_engine(*opener, audio);
        project::Project p = testing::small_project();
        p.tracks[0].effects = {testing::plugin_effect("fx-1", key)};
        p.tracks[0].effects[0].plugin = plugin.value_or(fake(key));
        install_document(docs, new_document_state(core::edit_session_from_song(testing::small_song()), {}, {}, std::move(p)),
                         {});
    }
    std::size_t undo_steps() {
        auto guard = docs.lock();
        return guard->has_value() ? (*guard)->undo_stack.size() : 0;
    }
};

TEST(SlotReload, ReloadRestartsTheSlotWithItsStateAndAfterACrash) {
    DocumentRig d;
    d.open();
    const pid_t first = d.rig.pid_of(d.key);
    ASSERT_GT(first, 0) << "the document's push starts its plug-in";
    ASSERT_TRUE(d.rig.table->set_plugin_state(d.key, bytes(R"({"gain": 0.3})")));

    ASSERT_TRUE(reload_plugin_body(d.docs, d.audio, *d.rig.table, d.key));
    const pid_t second = d.rig.pid_of(d.key);
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_NEAR(d.rig.gain(d.key), 0.3, 1e-6);

    // Crashed: the status says so until the reload brings it back running, with the state kept
    // when the document was last saved (its collected states).
    (void)d.rig.table->plugin_states();
    ASSERT_EQ(::kill(second, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return d.rig.status()[0].state == "crashed"; }));
    ASSERT_TRUE(reload_plugin_body(d.docs, d.audio, *d.rig.table, d.key));
    EXPECT_EQ(d.rig.status()[0].state, "running");
    EXPECT_NEAR(d.rig.gain(d.key), 0.3, 1e-6);

    // A key that names no slot still pushes the song and answers the view.
    EXPECT_TRUE(reload_plugin_body(d.docs, d.audio, *d.rig.table, "nothing"));
}

// Opens a small song whose first two tracks hold one plug-in each, "t-1.fx-1" and "t-2.fx-1".
void install_two_plugin_tracks(DocumentRig& d) {
    project::Project p = testing::small_project();
    for (const std::string key : {"t-1.fx-1", "t-2.fx-1"}) {
        auto& track = p.tracks[key == "t-1.fx-1" ? 0 : 1];
        track.effects = {testing::plugin_effect("fx-1", key)};
        track.effects[0].plugin = fake(key);
    }
    install_document(d.docs, new_document_state(core::edit_session_from_song(testing::small_song()), {}, {}, std::move(p)),
                     {});
}

TEST(SlotReload, OnlyTheReloadedSlotsTrackIsBuiltAgain) {
    // Two tracks with a plug-in each, a third with none: the reload of the first's sends the
    // engine that track's chain alone, no source and not the song, so no other track is interrupted.
    DocumentRig d;
    audio::testing::FakeEngine& engine = testing::run_fake_engine(*d.opener, d.audio);
    install_two_plugin_tracks(d);
    const pid_t other = d.rig.pid_of("t-2.fx-1");
    ASSERT_GT(other, 0);
    (void)engine.take_commands();
    ASSERT_TRUE(reload_plugin_body(d.docs, d.audio, *d.rig.table, "t-1.fx-1"));
    std::vector<std::uint16_t> chains;
    std::size_t sources = 0, song = 0;
    for (audio::EngineCommand& command : engine.take_commands()) {
        if (const auto* chain = std::get_if<audio::cmd::SetTrackChain>(&command.payload)) chains.push_back(chain->slot);
        sources += std::holds_alternative<audio::cmd::SetSource>(command.payload) ? 1 : 0;
        // The song sent again would stop and relocate what plays, cutting every track's notes.
        song += std::holds_alternative<audio::cmd::SetTimeline>(command.payload) ||
                        std::holds_alternative<audio::cmd::Play>(command.payload)
                    ? 1
                    : 0;
    }
    EXPECT_EQ(chains, std::vector<std::uint16_t>{0});
    EXPECT_EQ(sources, 0u);
    EXPECT_EQ(song, 0u) << "the reload sent the song again";
    EXPECT_EQ(d.rig.pid_of("t-2.fx-1"), other) << "the other slot's host runs on";
    EXPECT_GT(d.rig.pid_of("t-1.fx-1"), 0);
}

TEST(SlotStatus, ALatencyChangeIsShownAndSendsTheEngineNothing) {
    // Two tracks with a plug-in each: the first's reports a new latency. The status shows it and
    // sends the engine nothing (the bridge already follows the report; a chain built again would
    // start the track's stream anew), and later builds of that chain carry the new latency.
    DocumentRig d;
    audio::testing::FakeEngine& engine = testing::run_fake_engine(*d.opener, d.audio);
    install_two_plugin_tracks(d);
    (void)engine.take_commands();
    EXPECT_TRUE(plugin_status_body(*d.rig.table).size() == 2);
    EXPECT_TRUE(engine.take_commands().empty()) << "a status without a change sent something";
    {
        auto locked = d.rig.table->lock();
        locked.data.running.at("t-1.fx-1").host->exchange()->reported_latency().store(plughost::reported_latency_word(100));
    }
    const std::vector<PluginStatus> list = plugin_status_body(*d.rig.table);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].latency, 100u);
    EXPECT_EQ(list[1].latency, 0u);
    EXPECT_TRUE(engine.take_commands().empty()) << "the status sent the engine something";
    EXPECT_TRUE(d.rig.table->take_latency_changes().empty());
    EXPECT_EQ(d.rig.table->lock().data.running.at("t-1.fx-1").latency, 100u) << "the slot keeps the new latency";
}

// The plug-in bridge that a command puts on the chain of tablature slot `slot`; none without one.
plughost::EffectBridge* bridge_in(std::vector<audio::EngineCommand>& commands, std::uint16_t slot) {
    for (audio::EngineCommand& command : commands) {
        auto* set = std::get_if<audio::cmd::SetTrackChain>(&command.payload);
        if (set == nullptr || set->slot != slot || !set->chain) continue;
        for (const std::unique_ptr<audio::Effect>& effect : set->chain->effects)
            if (auto* bridge = dynamic_cast<plughost::EffectBridge*>(effect.get())) return bridge;
    }
    return nullptr;
}

TEST(SlotReload, TheOldInstancePlaysOnUntilTheNewOnesBridgeHasFadedFromIt) {
    DocumentRig d;
    audio::testing::FakeEngine& engine = testing::run_fake_engine(*d.opener, d.audio);
    project::Project p = testing::small_project();
    p.tracks[0].effects = {testing::plugin_effect("fx-1", d.key)};
    p.tracks[0].effects[0].plugin = fake(d.key);
    install_document(d.docs, new_document_state(core::edit_session_from_song(testing::small_song()), {}, {}, std::move(p)),
                     {});
    std::vector<audio::EngineCommand> first = engine.take_commands();
    plughost::EffectBridge* old_bridge = bridge_in(first, 0);
    ASSERT_NE(old_bridge, nullptr);
    const pid_t old_pid = d.rig.pid_of(d.key);
    ASSERT_GT(old_pid, 0);

    ASSERT_TRUE(reload_plugin_body(d.docs, d.audio, *d.rig.table, d.key));
    std::vector<audio::EngineCommand> second = engine.take_commands();
    plughost::EffectBridge* new_bridge = bridge_in(second, 0);
    ASSERT_NE(new_bridge, nullptr);
    EXPECT_NE(d.rig.pid_of(d.key), old_pid);
    EXPECT_EQ(d.rig.table->retiring_keys(), std::vector<std::string>{d.key});
    d.rig.table->drop_retired_hosts();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(process_ended(old_pid)) << "the old host went before its sound had faded out";

    // What the engine does as it installs the chain, then blocks until the crossfade is over.
    const audio::BlockDeadlineScope patient(std::chrono::steady_clock::now() + 60s, 60s);
    ASSERT_TRUE(new_bridge->continue_from(*old_bridge));
    std::vector<float> left(256, 0.25f), right(256, 0.25f);
    for (int block = 0; block < 40 && new_bridge->handing_over(); ++block) new_bridge->process(left, right);
    EXPECT_FALSE(new_bridge->handing_over());
    d.rig.table->drop_retired_hosts();
    EXPECT_TRUE(d.rig.table->retiring_keys().empty());
    EXPECT_TRUE(eventually([&] { return process_ended(old_pid); })) << "the old host outlived its crossfade";
}

// The plug-in bridges that a command puts on the chain of tablature slot `slot`, in chain order.
std::vector<plughost::EffectBridge*> bridges_in(std::vector<audio::EngineCommand>& commands, std::uint16_t slot) {
    std::vector<plughost::EffectBridge*> bridges;
    for (audio::EngineCommand& command : commands) {
        auto* set = std::get_if<audio::cmd::SetTrackChain>(&command.payload);
        if (set == nullptr || set->slot != slot || !set->chain) continue;
        for (const std::unique_ptr<audio::Effect>& effect : set->chain->effects)
            if (auto* bridge = dynamic_cast<plughost::EffectBridge*>(effect.get())) bridges.push_back(bridge);
    }
    return bridges;
}

TEST(SlotReload, EveryPluginOfAReloadedChainPlaysOnThroughIt) {
    // A track whose chain holds two plug-ins, the first reloaded: as the engine installs the new
    // chain, each of its bridges takes the place of the old one of its plug-in (the reloaded
    // one's fading from the old instance, the other's on its running host), and the track's
    // 1000 Hz tone goes on with no stretch of 240 frames (five of its periods) under its level and
    // no sample stepping further than twice the tone's own largest step.
    DocumentRig d;
    audio::testing::FakeEngine& engine = testing::run_fake_engine(*d.opener, d.audio);
    project::Project p = testing::small_project();
    p.tracks[0].effects = {testing::plugin_effect("fx-1", "t-1.fx-1"), testing::plugin_effect("fx-2", "t-1.fx-2")};
    p.tracks[0].effects[0].plugin = fake("t-1.fx-1");
    p.tracks[0].effects[1].plugin = fake("t-1.fx-2");
    install_document(d.docs, new_document_state(core::edit_session_from_song(testing::small_song()), {}, {}, std::move(p)),
                     {});
    std::vector<audio::EngineCommand> first = engine.take_commands();
    const std::vector<plughost::EffectBridge*> old_chain = bridges_in(first, 0);
    ASSERT_EQ(old_chain.size(), 2u);

    const audio::BlockDeadlineScope patient(std::chrono::steady_clock::now() + 60s, 60s);
    constexpr std::size_t block = 100;
    std::vector<float> out;
    out.reserve(block * 400);
    const auto play = [&out](const std::vector<plughost::EffectBridge*>& chain, std::size_t blocks) {
        std::vector<float> left(block), right(block);
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::size_t i = 0; i < block; ++i) {
                const double t = static_cast<double>(out.size() + i) / 48000.0;
                left[i] = right[i] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
            }
            for (plughost::EffectBridge* bridge : chain) bridge->process(left, right);
            out.insert(out.end(), left.begin(), left.end());
        }
    };
    play(old_chain, 100);
    ASSERT_TRUE(reload_plugin_body(d.docs, d.audio, *d.rig.table, "t-1.fx-1"));
    std::vector<audio::EngineCommand> second = engine.take_commands();
    const std::vector<plughost::EffectBridge*> new_chain = bridges_in(second, 0);
    ASSERT_EQ(new_chain.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) EXPECT_TRUE(new_chain[i]->continue_from(*old_chain[i])) << "bridge " << i;
    play(new_chain, 300);

    const std::span<const float> take = std::span<const float>(out).subspan(2000);
    double own = 0.0, step = 0.0;
    for (std::size_t i = 1; i < take.size(); ++i) {
        const double d_i = std::fabs(double{take[i]} - double{take[i - 1]});
        step = std::max(step, d_i);
        if (i < 6000) own = std::max(own, d_i);
    }
    const auto level = [](std::span<const float> stretch) {
        double power = 0.0;
        for (const float s : stretch) power += double{s} * double{s};
        return 10.0 * std::log10(std::max(power / static_cast<double>(stretch.size()), 1e-20));
    };
    const double steady = level(take.first(240));
    double lowest = 0.0;
    for (std::size_t at = 0; at + 240 <= take.size(); at += 16) lowest = std::min(lowest, level(take.subspan(at, 240)) - steady);
    EXPECT_NEAR(steady, 20.0 * std::log10(0.25 * 0.5 * 0.5 / std::sqrt(2.0)), 0.05) << "the tone through two gains of 0.5";
    EXPECT_LE(step, 2.0 * own) << step / own << " times the tone's own step";
    EXPECT_GE(lowest, -0.5) << "a stretch under the tone's level";
}

TEST(SlotReload, WithoutASongTheSlotIsForgottenAndTheAnswerSaysSo) {
    DocumentRig d;
    ASSERT_NO_FATAL_FAILURE(d.rig.start("k"));
    const pid_t pid = d.rig.pid_of("k");
    EXPECT_EQ(reload_plugin_body(d.docs, d.audio, *d.rig.table, "k").error(), "No song is open.");
    EXPECT_EQ(d.rig.pid_of("k"), -1);
    // No bridge fades from the old host, so nothing keeps it.
    EXPECT_TRUE(d.rig.table->retiring_keys().empty());
    EXPECT_TRUE(eventually([&] { return process_ended(pid); }));
}

// The test plug-in has no presets, so "loadPreset" of "quarter" is carried out as settings; any
// other id is refused as the host would.
void quarter_presets(Rig& rig, const std::function<base::Result<json::Object>(plughost::PluginHost&, const json::Value&)>& host) {
    rig.answer = [host](plughost::PluginHost& h, const json::Value& r) -> std::optional<base::Result<json::Object>> {
        if (*r.get("op")->as_string() != "loadPreset") return std::nullopt;
        if (*r.get("id")->as_string() != "quarter") return base::Result<json::Object>(base::fail("No such preset."));
        return host(h, json::Object{{"op", "setState"}, {"state", json::Object{{"gain", 0.25}}}});
    };
}

TEST(SlotPresets, ALoadIsOneUndoStepAndAFailedOneChangesNothing) {
    DocumentRig d;
    d.open();
    quarter_presets(d.rig, real_host_calls(plughost::HostOptions{.temp_folder = d.rig.temp.path}).request);
    ASSERT_TRUE(d.rig.table->set_plugin_state(d.key, bytes(R"({"gain": 0.75})")));

    EXPECT_EQ(plugin_load_preset_body(d.docs, *d.rig.table, d.key, "none").error(), "No such preset.");
    EXPECT_EQ(d.undo_steps(), 0u);
    const auto loaded = plugin_load_preset_body(d.docs, *d.rig.table, d.key, "quarter");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(std::count(d.rig.requests.begin(), d.rig.requests.end(), R"({"id":"quarter","op":"loadPreset"})"), 1);
    EXPECT_NEAR(d.rig.gain(d.key), 0.25, 1e-6);
    EXPECT_EQ(d.undo_steps(), 1u);
    ASSERT_TRUE(undo(d.docs));
    EXPECT_NEAR(d.rig.gain(d.key), 0.75, 1e-6);
}

TEST(SlotPresets, ALoadThatFailsAfterThePresetPutsTheOldSettingsBack) {
    DocumentRig d;  // no song: the undo step cannot be recorded
    ASSERT_NO_FATAL_FAILURE(d.rig.start("k"));
    quarter_presets(d.rig, real_host_calls(plughost::HostOptions{.temp_folder = d.rig.temp.path}).request);
    ASSERT_TRUE(d.rig.table->set_plugin_state("k", bytes(R"({"gain": 0.75})")));
    EXPECT_EQ(plugin_load_preset_body(d.docs, *d.rig.table, "k", "quarter").error(), "No song is open.");
    EXPECT_NEAR(d.rig.gain("k"), 0.75, 1e-6);
}

// DISTRHO's 3 Band EQ (dpf-plugins-lv2): an LV2 plug-in with presets and an X11 interface.
constexpr const char* kEqBundle = "/usr/lib/lv2/3BandEQ.lv2";
constexpr const char* kEqUri = "http://distrho.sf.net/plugins/3BandEQ";

// A document whose slot runs the equaliser on the real host; false when it is not installed.
bool open_eq(DocumentRig& d) {
    if (!fs::exists(fs::path(kEqBundle) / "manifest.ttl")) return false;
    d.rig.table->set_known_plugins({{"lv2", kEqUri, kEqBundle}});
    d.open(project::PluginRef{"lv2", kEqBundle, kEqUri, "3 Band EQ", "DISTRHO", d.key});
    return d.rig.pid_of(d.key) > 0;
}

TEST(SlotPresets, ARealPluginsPresetLoadsAsOneUndoStep) {
    DocumentRig d;
    if (!open_eq(d)) GTEST_SKIP() << "dpf-plugins-lv2's 3BandEQ.lv2 is not installed or did not start";
    auto listed = d.rig.table->slot_request(d.key, json::Object{{"op", "presets"}});
    ASSERT_TRUE(listed) << listed.error();
    const json::Value* presets = listed->find("presets");
    ASSERT_TRUE(presets != nullptr && presets->is_array() && !presets->as_array()->empty());
    const std::string before = text(*d.rig.table->plugin_state(d.key));
    // The last preset, which differs from the plug-in's defaults.
    const json::Value& preset = presets->as_array()->back();
    ASSERT_TRUE(preset.get("id") != nullptr && preset.get("id")->is_string());
    const auto loaded = plugin_load_preset_body(d.docs, *d.rig.table, d.key, *preset.get("id")->as_string());
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(d.undo_steps(), 1u);
    EXPECT_NE(text(*d.rig.table->plugin_state(d.key)), before);
    ASSERT_TRUE(undo(d.docs));
    EXPECT_EQ(text(*d.rig.table->plugin_state(d.key)), before);
}

// Runs where a display is (the ctest entry desktop_plugin_editor_display runs it under xvfb-run).
TEST(PluginEditorDisplay, ARealPluginsEditorOpensAnswersAndCloses) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    DocumentRig d;
    if (!open_eq(d)) GTEST_SKIP() << "dpf-plugins-lv2's 3BandEQ.lv2 is not installed or did not start";
    const auto opened = open_plugin_editor_body(0, *d.rig.table, d.key);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(d.rig.requests.back(), R"({"op":"openEditor","owner":0,"title":"3 Band EQ"})");
    EXPECT_TRUE(eventually([&] { return plugin_editor_open_body(*d.rig.table, d.key).value_or(false); }));
    ASSERT_TRUE(close_plugin_editor_body(*d.rig.table, d.key));
    EXPECT_TRUE(eventually([&] { return !plugin_editor_open_body(*d.rig.table, d.key).value_or(true); }));
    EXPECT_EQ(d.rig.status()[0].state, "running");
}

#endif  // TUNVALE_PLUGHOST

TEST(SlotParams, ASetIsClampedMarksTheSongAndTakesNoUndoStep) {
    EXPECT_EQ(param_id_text(json::Value("gain")), "gain");
    EXPECT_EQ(param_id_text(json::Value(7)), "7");
    EXPECT_EQ(param_id_text(json::Value(json::Object{{"a", 1}})), R"({"a":1})");

    DocumentRig d;
    d.open();
    EXPECT_EQ(slot_set_plugin_param(d.docs, *d.rig.table, d.key, json::Value("gain"), std::nan("")).error(), "Not a value.");
    EXPECT_EQ(slot_set_plugin_param(d.docs, *d.rig.table, d.key, json::Value("gain"), HUGE_VAL).error(), "Not a value.");
    EXPECT_EQ(slot_set_plugin_param(d.docs, *d.rig.table, d.key, json::Value("nothing"), 0.5).error(), "No parameter nothing.");
    EXPECT_FALSE(is_dirty(**d.docs.lock()));
    // The test plug-in answers no parameter entry: the answer is none.
    const auto set = slot_set_plugin_param(d.docs, *d.rig.table, d.key, json::Value("gain"), 1.5);
    ASSERT_TRUE(set) << set.error();
    EXPECT_FALSE(set->has_value());
    EXPECT_NEAR(d.rig.gain(d.key), 1.0, 1e-6);
    EXPECT_TRUE(std::count(d.rig.requests.begin(), d.rig.requests.end(), R"({"op":"set","param":"gain","value":1.0})") == 1)
        << ::testing::PrintToString(d.rig.requests);
    EXPECT_EQ(d.undo_steps(), 0u);
    EXPECT_TRUE(is_dirty(**d.docs.lock()));
    EXPECT_EQ(slot_set_plugin_param(d.docs, *d.rig.table, "nothing", json::Value("gain"), 0.5).error(),
              "No plugin is running in slot nothing.");
}

TEST(SlotCommands, TheFrontEndsCallsReachTheBodies) {
    TestProgram program;
    struct Case {
        const char* command;
        const char* args;
        bool ok;
        std::string json;
    };
    const std::string none = json::write_compact(json::Value("No plugin is running in slot k."));
    const std::vector<Case> cases = {
        {"plugin_status", "{}", true, "[]"},
        {"plugin_params", R"({"key": "k"})", false, none},
        {"plugin_editor_open", R"({"key": "k"})", false, none},
        {"open_plugin_editor", R"({"key": "k"})", false, none},
        {"close_plugin_editor", R"({"key": "k"})", false, none},
        {"reload_plugin", R"({"key": "k"})", false, json::write_compact(json::Value("No song is open."))},
        {"reload_plugin", "{}", false,
         json::write_compact(json::Value("invalid args `key` for command `reload_plugin`: command reload_plugin "
                                         "missing required key key"))},
        {"plugin_params", R"({"key": 3})", false, ""},
        {"plugin_meters", R"({"key": "k"})", false, none},
        {"plugin_presets", R"({"key": "k"})", false, none},
        {"plugin_presets", R"({"key": "k", "refresh": true})", false, none},
        {"plugin_presets", R"({"key": "k", "refresh": "yes"})", false, ""},
        {"plugin_load_preset", R"({"key": "k", "id": "1"})", false, none},
        {"plugin_load_preset", R"({"key": "k"})", false, ""},
        {"plugin_set_param", R"({"key": "k", "id": 3, "value": 0.5})", false, none},
        {"plugin_set_param", R"({"key": "k", "id": "gain", "value": "x"})", false, ""},
    };
    for (const Case& c : cases) {
        const auto out = program.call(c.command, c.args);
        EXPECT_EQ(out.ok, c.ok) << c.command << " " << c.args << " " << out.json;
        if (!c.json.empty()) {
            EXPECT_EQ(out.json, c.json) << c.command << " " << c.args;
        }
    }
}

// Windows that know native handles, and ones that do not.
class HandleWindows final : public WindowControl, public WindowHandles {
public:
    bool exists(std::string_view label) override { return label == "main"; }
    bool present(std::string_view) override { return false; }
    bool destroy(std::string_view) override { return false; }
    std::uint64_t native_handle(std::string_view label) override { return label == "main" ? 0x2a00007 : 0; }
};
class PlainWindows final : public WindowControl {
public:
    bool exists(std::string_view) override { return true; }
    bool present(std::string_view) override { return false; }
    bool destroy(std::string_view) override { return false; }
};

TEST(SlotCommands, TheEditorsOwnerIsTheMainWindowsHandleOrNone) {
    testing::RecordingEmitter emitter;
    HandleWindows handles;
    PlainWindows plain;
    EXPECT_EQ(native_window_handle(App(emitter, AppPlatform{{}, Environment::of({}), &handles}), "main"), 0x2a00007u);
    EXPECT_EQ(native_window_handle(App(emitter, AppPlatform{{}, Environment::of({}), &handles}), "studio"), 0u);
    EXPECT_EQ(native_window_handle(App(emitter, AppPlatform{{}, Environment::of({}), &plain}), "main"), 0u);
    EXPECT_EQ(native_window_handle(App(emitter, AppPlatform{}), "main"), 0u);
}

}  // namespace
}  // namespace ortle::desktop::plugin_requests_test
