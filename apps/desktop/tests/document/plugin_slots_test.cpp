// The plug-in slot table against the real ortle-plughost and its test plug-in ("fake", gain and
// latency settable, state {"gain": x}): syncing, re-use, restarts with carried and saved states,
// failure records, the list check, offline instances and the processors' delays; the request
// shapes on a recording host link; relinking on temporary folders; and the slot keys.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/document_names.hpp"
#include "arrange/take_lanes.hpp"
#include "audio/effect_build.hpp"
#include "audio/effect_chains.hpp"
#include "export/offline_instruments.hpp"
#include "ortle/audio/graph/audio_tracks.hpp"
#include "ortle/audio/graph/bus_graph.hpp"
#include "ortle/base/format.hpp"
#include "ortle/document/slot_keys.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/plughost/engine/bridges.hpp"
#include "ortle/plughost/shm/exchange_block.hpp"
#include "plugins/slots/slot_processors.hpp"
#include "plugins/slots/slot_relink.hpp"
#include "plugins/slots/slot_requests.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"
#include "temp_folder.hpp"

namespace ortle::desktop::plugin_slots_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls until `pred` holds or the (generous) limit passes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return pred();
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The fake plug-in's gain in a state text.
double gain_of(const std::string& state) {
    auto value = json::parse_text(state);
    if (!value) return -1;
    double gain = -1;
    if (const json::Value* g = value->get("gain")) (void)g->number_as_f64(gain);
    return gain;
}

project::PluginRef fake(std::string key) { return {"fake", "", "", "Fake", "Tunvale", std::move(key)}; }

// The process ids of this process's children that run the host program.
std::set<pid_t> host_children() {
    std::set<pid_t> pids;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos || line.find("(ortle-plughost)") == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && state != 'Z') pids.insert(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

// Whether the process stands stopped (a SIGSTOP is delivered to its threads in its own time).
bool stands_stopped(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
}

// A table on the real host program, counting the hosts it starts and the requests it sends. It
// starts once the hosts of earlier tests have ended (they quit as their table goes), so that a
// test counts only its own.
struct Rig {
    Rig() { (void)eventually([] { return host_children().empty(); }); }
    base::testing::TempFolder temp{"slots"};
    int starts = 0;
    std::vector<std::string> requests;  // compact JSON, in order
    std::function<std::optional<base::Result<json::Object>>(const json::Value&)> answer;  // none: ask the host
    PluginSlotTable table{options()};

    SlotTableOptions options() {
        SlotTableOptions o;
        o.host_program = [] { return base::Result<fs::path>(fs::path(TUNVALE_PLUGHOST)); };
        SlotHostCalls real = real_host_calls(plughost::HostOptions{.temp_folder = temp.path});
        o.calls.start = [this, start = real.start](const fs::path& program, std::uint32_t c, std::uint32_t f) {
            ++starts;
            return start(program, c, f);
        };
        o.calls.request = [this, request = real.request](plughost::PluginHost& host, const json::Value& r) {
            requests.push_back(json::write_compact(r));
            if (answer)
                if (auto given = answer(r)) return std::move(*given);
            return request(host, r);
        };
        return o;
    }

    pid_t pid_of(const std::string& key) {
        auto locked = table.lock();
        const auto it = locked.data.running.find(key);
        return it == locked.data.running.end() ? -1 : it->second.host->pid();
    }
    base::Result<json::Object> set_gain(const std::string& key, double gain) {
        return table.slot_request(key, json::Object{{"op", "set"}, {"param", "gain"}, {"value", gain}});
    }
};

// Where an impulse comes out of the effect, driven in 64-frame blocks (a pause between blocks
// lets a live host keep up), with its value.
std::pair<std::size_t, float> impulse_response(audio::Effect& effect, std::chrono::milliseconds pause) {
    for (std::size_t block = 0; block < 8; ++block) {
        std::vector<float> left(64, 0.0f), right(64, 0.0f);
        if (block == 0) left[0] = right[0] = 1.0f;
        effect.process(left, right);
        for (std::size_t i = 0; i < 64; ++i)
            if (left[i] != 0.0f) return {block * 64 + i, left[i]};
        std::this_thread::sleep_for(pause);
    }
    return {0, 0.0f};
}

TEST(SlotSync, ASecondSyncReusesTheHost) {
    Rig rig;
    auto first = sync_slot_plugins(rig.table, fake("t-1.fx-1"), 48000);
    ASSERT_TRUE(first) << first.error();
    auto second = sync_slot_plugins(rig.table, fake("t-1.fx-1"), 48000);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(rig.starts, 1);
    EXPECT_EQ(second->latency, first->latency);
    EXPECT_EQ(second->link.exchange, first->link.exchange);  // one host, one exchange
    EXPECT_EQ(host_children().size(), 1u);
    EXPECT_EQ(rig.table.slot_plugin_name("t-1.fx-1"), "Fake");
    // A block the host misses on the second link (an engine rebuilt since the first) counts in
    // the slot's status as one on the first link does.
    const pid_t pid = rig.pid_of("t-1.fx-1");
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(eventually([pid] { return stands_stopped(pid); }));
    std::vector<float> in(64, 0.0f), out(64, 0.0f);
    const std::array<std::span<const float>, 1> inputs{std::span<const float>(in)};
    const std::array<std::span<float>, 1> outputs{std::span<float>(out)};
    const plughost::BlockStatus status =
        plughost::exchange_block(second->link, inputs, outputs, plughost::BlockWait::up_to(5ms), {}, {});
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    EXPECT_EQ(status, plughost::BlockStatus::Late);
    const std::vector<PluginStatus> listed = plugin_status_list(rig.table);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].late_blocks, 1u);
}

TEST(SlotSync, ARateChangeRestartsWithTheLiveState) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    ASSERT_TRUE(rig.set_gain("k", 0.75));
    const pid_t before = rig.pid_of("k");
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 44100));
    EXPECT_EQ(rig.starts, 2);
    EXPECT_NE(rig.pid_of("k"), before);
    auto state = rig.table.plugin_state("k");
    ASSERT_TRUE(state) << state.error();
    EXPECT_DOUBLE_EQ(gain_of(text(*state)), 0.75);
    EXPECT_TRUE(eventually([] { return host_children().size() == 1; }));  // the old host ended
}

// The values set since the last state survive the host: a restart after a crash gives the new
// instance the saved state and then those values, in the sync and in a reload alike.
TEST(SlotSync, ADeadHostRestartsWithTheSavedStateAndTheValuesSetSince) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.25})"));
    ASSERT_TRUE(rig.set_gain("k", 0.9));  // set after the state was taken: lost with the host before
    ASSERT_EQ(::kill(rig.pid_of("k"), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] {
        auto locked = rig.table.lock();
        return plughost::check_plugin_host(*locked.data.running.at("k").host).has_value();
    }));
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    EXPECT_EQ(rig.starts, 2);
    auto state = rig.table.plugin_state("k");
    ASSERT_TRUE(state) << state.error();
    EXPECT_FLOAT_EQ(float(gain_of(text(*state))), 0.9f);  // the fake keeps its gain as a float

    // The reload path (forget, then sync) after another crash: the state fetched just now, then
    // the value set after it.
    ASSERT_TRUE(rig.set_gain("k", 0.4));
    ASSERT_EQ(::kill(rig.pid_of("k"), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] {
        auto locked = rig.table.lock();
        return plughost::check_plugin_host(*locked.data.running.at("k").host).has_value();
    }));
    rig.table.forget_slot("k");
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    EXPECT_EQ(rig.starts, 3);
    state = rig.table.plugin_state("k");
    ASSERT_TRUE(state) << state.error();
    EXPECT_FLOAT_EQ(float(gain_of(text(*state))), 0.4f);

    // A state the document gives supersedes the values set before it.
    ASSERT_TRUE(rig.set_gain("k", 0.7));
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.2})"));
    rig.table.forget_slot("k");  // the live host gives its state (0.7) as it goes
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    EXPECT_FLOAT_EQ(float(gain_of(text(*rig.table.plugin_state("k")))), 0.7f);
}

// One slot's host stopped (SIGSTOP) holds up requests to that slot only: another slot's request
// and the status list answer while the stopped one still waits, and the wait ends with the
// heartbeat's verdict, not the request limit.
TEST(SlotRequests, AStoppedHostDoesNotDelayAnotherSlot) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("a"), 48000));
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("b"), 48000));
    ASSERT_TRUE(rig.table.slot_request("a", json::Object{{"op", "params"}}));  // its heartbeat is seen
    const pid_t stopped = rig.pid_of("a");
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    std::atomic<bool> answered{false};
    std::thread waiting([&] {
        auto reply = rig.table.slot_request("a", json::Object{{"op", "params"}});
        EXPECT_FALSE(reply);
        if (!reply) {
            EXPECT_EQ(reply.error(), "The plugin host stopped responding.");
        }
        answered = true;
    });
    // The stopped slot's request is under way (it holds its slot) before the other is asked.
    ASSERT_TRUE(eventually([&] {
        const auto turn = rig.table.take_turn("a");
        if (!turn || !turn->busy->try_lock()) return true;
        turn->busy->unlock();
        return false;
    }));
    const auto before = std::chrono::steady_clock::now();
    auto other = rig.table.slot_request("b", json::Object{{"op", "params"}});
    ASSERT_TRUE(other) << other.error();
    const auto statuses = plugin_status_list(rig.table);
    EXPECT_EQ(statuses.size(), 2u);
    // The stopped host's request waits for 2 s of still heartbeat at the least.
    EXPECT_FALSE(answered.load()) << "the other slot waited for the stopped one";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    waiting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s);  // far below the 60 s request limit
    ::kill(stopped, SIGKILL);
}

TEST(SlotSync, AFailureIsNotRetriedUntilTheSlotIsForgotten) {
    Rig rig;
    rig.table.remember_plugin_state("k", bytes(R"({"gain":"loud"})"));
    const std::string refused = "Fake: its saved settings were refused (Bad state.)";
    auto first = sync_slot_plugins(rig.table, fake("k"), 48000);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), refused);
    auto second = sync_slot_plugins(rig.table, fake("k"), 48000);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), refused);
    EXPECT_EQ(rig.starts, 1);
    EXPECT_TRUE(eventually([] { return host_children().empty(); }));  // the refused host was shut down
    // The refused state stays saved; a request finds no running plug-in.
    EXPECT_EQ(text(rig.table.plugin_states().at("k")), R"({"gain":"loud"})");
    EXPECT_EQ(rig.table.plugin_state("k").error(), "No plugin is running in slot k.");

    rig.table.forget_slot("k");
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.5})"));
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    EXPECT_EQ(rig.starts, 2);
}

TEST(SlotSync, AnotherPluginUnderAFailedKeyStarts) {
    Rig rig;
    rig.table.remember_plugin_state("k", bytes(R"({"gain":"loud"})"));
    project::PluginRef other = fake("k");
    other.format = "clap";  // not on this computer: refused as missing, and recorded
    other.path = (rig.temp.path / "Gone.clap").string();
    auto missing = sync_slot_plugins(rig.table, other, 48000);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), base::fill("Missing: Fake isn't installed on this PC (looked for {}).", other.path));
    EXPECT_EQ(rig.starts, 0);
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.5})"));
    EXPECT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));  // a different identity is tried
}

TEST(SlotSync, AnUnscannedFileStartsNoProcess) {
    Rig rig;
    const std::set<pid_t> before = host_children();
    const fs::path so = rig.temp.path / "Echo.so";
    std::ofstream(so) << "not a plug-in";
    const project::PluginRef echo{"vst2", so.string(), "", "Echo", "Maker", "k"};
    auto refused = sync_slot_plugins(rig.table, echo, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Echo isn't in the plug-in list; add its folder and rescan.");
    EXPECT_EQ(rig.starts, 0);
    // No host joined the children (hosts of earlier tests may still be ending meanwhile).
    EXPECT_TRUE(std::ranges::includes(before, host_children()));
    EXPECT_FALSE(plugin_available(rig.table, echo));
    auto offline = start_offline_instance(rig.table, echo, 48000);
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.error(), refused.error());

    // Once the scan lists it, the start is tried (and this file is no plug-in).
    rig.table.set_known_plugins({{"vst2", "", so.string()}});
    rig.table.forget_slot("k");
    EXPECT_TRUE(plugin_available(rig.table, echo));
    EXPECT_FALSE(sync_slot_plugins(rig.table, echo, 48000));
    EXPECT_EQ(rig.starts, 1);
}

// A slot refused because the list lacked its plug-in starts once a scan lists it: the failure
// is dropped with the new list (and reported, so that the song is pushed again), and the next
// sync starts it without the slot being forgotten. Other failures stay.
TEST(SlotSync, AFailedSlotStartsAfterTheScanThatListsIt) {
    const fs::path bundle = "/usr/lib/lv2/eg-amp.lv2";
    if (!fs::exists(bundle)) GTEST_SKIP() << "Debian's lv2-examples (eg-amp) is not installed";
    Rig rig;
    const project::PluginRef amp{"lv2", bundle.string(), "http://lv2plug.in/plugins/eg-amp", "Simple Amplifier", "LV2", "k"};
    auto refused = sync_slot_plugins(rig.table, amp, 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Simple Amplifier isn't in the plug-in list; add its folder and rescan.");
    project::PluginRef gone = fake("m");
    gone.format = "clap";
    gone.path = (rig.temp.path / "Gone.clap").string();
    ASSERT_FALSE(sync_slot_plugins(rig.table, gone, 48000));
    EXPECT_FALSE(rig.table.take_relisted_failures());

    rig.table.set_known_plugins({{"vst2", "", "/elsewhere/x.so"}});  // a list without it
    EXPECT_FALSE(rig.table.take_relisted_failures());
    EXPECT_EQ(plugin_status_list(rig.table).size(), 2u);

    rig.table.set_known_plugins({{"lv2", amp.cid, amp.path}});
    EXPECT_TRUE(rig.table.take_relisted_failures());
    EXPECT_FALSE(rig.table.take_relisted_failures());  // told once
    const auto statuses = plugin_status_list(rig.table);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].key, "m");  // the missing file's failure stays
    auto started = sync_slot_plugins(rig.table, amp, 48000);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(rig.starts, 1);
    EXPECT_EQ(rig.table.slot_plugin_name("k"), "Simple Amplifier");
}

TEST(SlotTable, StatesOutliveStopsAndFailuresStay) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("a"), 48000));
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("b"), 48000));
    ASSERT_TRUE(rig.set_gain("b", 0.125));
    rig.table.remember_plugin_state("c", bytes(R"({"gain":1})"));
    rig.table.remember_plugin_state("d", bytes(R"({"gain":"x"})"));
    ASSERT_FALSE(sync_slot_plugins(rig.table, fake("d"), 48000));

    rig.table.stop_unused_slots({"a"});
    EXPECT_FALSE(rig.table.slot_plugin_ref("b"));
    EXPECT_TRUE(rig.table.slot_plugin_ref("a"));
    EXPECT_FALSE(sync_slot_plugins(rig.table, fake("d"), 48000));  // the failure record stays
    const project::PluginStates states = rig.table.plugin_states();
    EXPECT_EQ(states.size(), 4u);
    EXPECT_DOUBLE_EQ(gain_of(text(states.at("a"))), 0.5);    // asked of the running host
    EXPECT_DOUBLE_EQ(gain_of(text(states.at("b"))), 0.125);  // kept when it stopped
    EXPECT_EQ(text(states.at("c")), R"({"gain":1})");         // never started

    rig.table.reset_slots_for_document({{"z", bytes("{}")}});
    EXPECT_FALSE(rig.table.slot_plugin_ref("a"));
    EXPECT_EQ(rig.table.plugin_states().size(), 1u);
    EXPECT_TRUE(eventually([] { return host_children().empty(); }));
    rig.table.remember_plugin_state("d", bytes(R"({"gain":0.5})"));
    EXPECT_TRUE(sync_slot_plugins(rig.table, fake("d"), 48000));  // no failure after a new document
}

TEST(SlotTable, ForgettingADeadSlotKeepsItsSavedState) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.25})"));
    ASSERT_EQ(::kill(rig.pid_of("k"), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] {
        auto locked = rig.table.lock();
        return plughost::check_plugin_host(*locked.data.running.at("k").host).has_value();
    }));
    EXPECT_EQ(text(rig.table.plugin_states().at("k")), R"({"gain":0.25})");  // a dead host answers nothing
    rig.table.forget_slot("k");
    EXPECT_EQ(text(rig.table.plugin_states().at("k")), R"({"gain":0.25})");
    rig.table.forget_slot("nothing here");
}

TEST(SlotTable, AStateTheHostDiesOnIsReported) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("k"), 48000));
    EXPECT_FALSE(rig.table.set_plugin_state("k", bytes(R"({"gain":"x"})")));
    EXPECT_FALSE(rig.table.host_failed_on_state("k"));  // refused by a plug-in that still runs
    auto empty = rig.table.set_plugin_state("k", bytes(""));
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().find("line 1"), std::string::npos) << empty.error();
    ASSERT_EQ(::kill(rig.pid_of("k"), SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return !rig.table.set_plugin_state("k", bytes(R"({"gain":1})")) &&
                                         rig.table.host_failed_on_state("k"); }));
}

TEST(SlotProcessors, LiveAndOfflineDelaysAndState) {
    Rig rig;
    auto live = rig.table.realtime_effect_processor(fake("k"), 48000);
    ASSERT_TRUE(live) << live.error();
    // The live bridge waits for its host: the plug-in's latency and one chunk.
    EXPECT_EQ((*live)->latency(), 64u);
    ASSERT_TRUE(rig.set_gain("k", 0.75));
    // Outside an output callback a chunk waits its short limit for the host, which a busy machine
    // can now and then keep from answering in time (the chunk then passes dry, at once); a host
    // that answered puts the processed impulse one chunk late.
    bool gained = false;
    for (int attempt = 0; attempt < 20 && !gained; ++attempt) {
        auto effect = rig.table.realtime_effect_processor(fake("k"), 48000);
        ASSERT_TRUE(effect);
        const auto [at, value] = impulse_response(**effect, 10ms);
        if (at != 0) {
            EXPECT_EQ(at, 64u);
        }
        gained = at == 64 && value == 0.75f;
    }
    EXPECT_TRUE(gained);
    EXPECT_EQ(rig.starts, 1);

    OfflineProcessors keep_alive;
    auto offline = rig.table.offline_effect_processor(fake("k"), 48000, keep_alive);
    ASSERT_TRUE(offline) << offline.error();
    EXPECT_EQ((*offline)->latency(), 64u);
    EXPECT_EQ(rig.starts, 2);
    EXPECT_EQ(host_children().size(), 2u);
    const auto [at, value] = impulse_response(**offline, 0ms);
    EXPECT_EQ(at, 64u);
    EXPECT_EQ(value, 0.75f);  // the live host's state
    // The offline instance is not in the table.
    EXPECT_EQ(rig.table.lock().data.running.size(), 1u);
    std::unique_ptr<audio::Effect> render = std::move(*offline);
    render.reset();
    keep_alive.clear();  // the render ends: its host goes
    EXPECT_TRUE(eventually([] { return host_children().size() == 1; }));
}

TEST(SlotProcessors, OfflineInstancesIgnoreFailuresAndUseSavedStates) {
    Rig rig;
    rig.table.remember_plugin_state("k", bytes(R"({"gain":"x"})"));
    ASSERT_FALSE(sync_slot_plugins(rig.table, fake("k"), 48000));
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.25})"));
    auto offline = start_offline_instance(rig.table, fake("k"), 44100);
    ASSERT_TRUE(offline) << offline.error();
    auto state = read_slot_state(rig.table.options().calls, *offline->host);
    ASSERT_TRUE(state);
    EXPECT_DOUBLE_EQ(gain_of(*state), 0.25);
    // Its own failure is not recorded either.
    rig.table.forget_slot("k");
    rig.table.remember_plugin_state("k", bytes(R"({"gain":"y"})"));
    EXPECT_FALSE(start_offline_instance(rig.table, fake("k"), 44100));
    rig.table.remember_plugin_state("k", bytes(R"({"gain":0.5})"));
    EXPECT_TRUE(sync_slot_plugins(rig.table, fake("k"), 44100));
}

TEST(SlotProcessors, ADeadOfflineHostDoesNotStallTheRender) {
    Rig rig;
    auto instance = start_offline_instance(rig.table, fake("k"), 48000);
    ASSERT_TRUE(instance) << instance.error();
    const auto stopped = instance->link.stopped;
    auto effect = plughost::new_offline_effect_bridge(instance->link, instance->latency);
    const pid_t pid = instance->host->pid();
    OfflineProcessors keep_alive;
    keep_offline_host(keep_alive, std::move(instance->host));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // The keep-alive list notices without any block being rendered.
    EXPECT_TRUE(eventually([&] { return stopped->load(); }, 10s));
    const auto start = std::chrono::steady_clock::now();
    std::vector<float> left(64), right(64);
    for (int block = 0; block < 100; ++block) {
        std::fill(left.begin(), left.end(), 0.5f);
        std::fill(right.begin(), right.end(), 0.5f);
        effect->process(left, right);
    }
    // Each block would otherwise wait for the bridge's limit; these pass at once.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(left[10], 0.5f);  // passed through unprocessed, once the dead host's fade is over
}

TEST(SlotProcessors, AnExportRunsItsPluginsOnInstancesThatEndWithIt) {
    Rig rig;
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("t-1.fx-1"), 48000));  // the live instance
    // Hosts of earlier tests may still be ending: only the hosts the render starts are counted.
    const std::set<pid_t> before = host_children();
    std::set<pid_t> started;
    AudioServices services;
    services.plugins = std::shared_ptr<PluginProcessors>(std::shared_ptr<void>(), &rig.table);
    Audio audio(with_take_lanes(std::move(services)));
    OfflineRenderSetup setup;
    setup.sample_rate = 44100;
    setup.sources = {project::Plugin{fake("t-1.source"), std::nullopt}};
    setup.aidi_audio.resize(1);
    setup.aidi_marks.resize(1);
    project::EffectSpec effect;
    effect.id = "fx-1";
    effect.kind = "plugin";
    effect.plugin = fake("t-1.fx-1");
    setup.track_chains = {{effect}};
    setup.master_chain = {effect};
    setup.audio_lanes = std::make_shared<const audio::AudioTrackSet>();
    setup.bus_graph = std::make_shared<const audio::BusGraph>();
    {
        OfflineInstruments built = build_offline_instruments(setup, audio);
        EXPECT_EQ(built.notes, std::vector<std::string>{std::string(kNoSoundFontNote)});
        EXPECT_EQ(built.plugins.size(), 1u);  // one watch over the render's three instances
        const std::set<pid_t> now = host_children();
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(),
                            std::inserter(started, started.begin()));
        EXPECT_EQ(started.size(), 3u);
        EXPECT_NE(dynamic_cast<plughost::InstrumentBridge*>(built.rack->source(0)), nullptr);
        EXPECT_EQ(built.master_chain->effects.front()->latency(), 64u);  // an offline bridge
        EXPECT_EQ(rig.table.lock().data.running.size(), 1u);
    }
    EXPECT_TRUE(eventually([&] {
        const std::set<pid_t> now = host_children();
        return std::none_of(started.begin(), started.end(), [&](pid_t pid) { return now.count(pid) > 0; });
    }));
}

// ---- the requests, on a host link that records them and answers the load itself

struct ShapeCase {
    std::string format;
    std::string load;    // the load request expected, compact
    std::string reply;   // the load reply given
    std::uint32_t latency;
    bool audio_input;
    bool editor;  // only a true "editor" offers the plug-in's window
};

TEST(SlotRequests, LoadRequestsAndReplies) {
    const ShapeCase cases[] = {
        {"vst3", R"({"class":"C1","kind":"vst3","op":"load","path":"{P}","sampleRate":44100})",
         R"({"ok":true,"latency":32,"instrumentInput":{"channels":2},"editor":true})", 32, true, true},
        {"clap", R"({"class":"C1","kind":"clap","op":"load","path":"{P}","sampleRate":44100})",
         R"({"ok":true,"latency":-4,"instrumentInput":true,"editor":"yes"})", 0, false, false},
        {"lv2", R"({"class":"C1","kind":"lv2","op":"load","path":"{P}","sampleRate":44100})",
         R"({"ok":true,"latency":2.5,"editor":false})", 0, false, false},
        {"vst2", R"({"kind":"vst2","op":"load","path":"{P}","sampleRate":44100})",
         R"({"ok":true,"latency":4294967297})", 1, false, false},
        {"fake", R"({"gain":0.5,"kind":"fake","latency":0,"op":"load"})", R"({"ok":true})", 0, false, false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.format);
        Rig rig;
        const fs::path file = rig.temp.path / ("Plug." + c.format);
        std::ofstream(file) << "x";
        rig.answer = [&](const json::Value& r) -> std::optional<base::Result<json::Object>> {
            if (r.get("op") && *r.get("op") == json::Value("load")) return *json::parse_text(c.reply)->as_object();
            return std::nullopt;
        };
        project::PluginRef ref{c.format, c.format == "fake" ? "" : file.string(), "C1", "Plug", "M", "k"};
        rig.table.set_known_plugins({{c.format, "C1", file.string()}});
        rig.table.remember_plugin_state("k", bytes("not json"));  // passed over without a word
        auto synced = sync_slot_plugins(rig.table, ref, 44100);
        ASSERT_TRUE(synced) << synced.error();
        std::string expected = c.load;
        if (const auto at = expected.find("{P}"); at != std::string::npos) expected.replace(at, 3, file.string());
        ASSERT_EQ(rig.requests.size(), 1u);  // the load alone: no setState for a state that is not JSON
        EXPECT_EQ(rig.requests[0], expected);
        EXPECT_EQ(synced->latency, c.latency);
        auto locked = rig.table.lock();
        EXPECT_EQ(locked.data.running.at("k").audio_input, c.audio_input);
        EXPECT_EQ(locked.data.running.at("k").editor, c.editor);
    }
}

TEST(SlotRequests, RefusalsCarryThePluginsName) {
    Rig rig;
    rig.answer = [](const json::Value& r) -> std::optional<base::Result<json::Object>> {
        if (*r.get("op") == json::Value("load")) return base::Result<json::Object>(base::fail("No such class."));
        return std::nullopt;
    };
    auto refused = sync_slot_plugins(rig.table, fake("k"), 48000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Fake: No such class.");
    project::PluginRef odd = fake("j");
    odd.format = "au";
    EXPECT_EQ(sync_slot_plugins(rig.table, odd, 48000).error(), "au plugins aren't supported yet.");
    EXPECT_EQ(rig.starts, 1);
}

TEST(SlotRequests, CheckLoadable) {
    base::testing::TempFolder temp("loadable");
    SlotTableOptions options;
    options.host_program = [] { return base::Result<fs::path>(fs::path("/opt/host")); };
    options.host_x86 = [] { return std::optional<fs::path>(); };
    const auto write = [&](const std::string& name, std::string bytes) {
        std::ofstream(temp.path / name, std::ios::binary) << bytes;
        return (temp.path / name).string();
    };
    std::string pe32(0x200, '\0');
    pe32[0] = 'M', pe32[1] = 'Z', pe32[0x3c] = 0x40;
    pe32.replace(0x40, 6, std::string("PE\0\0\x4c\x01", 6));
    std::string macho("\xcf\xfa\xed\xfe\x0c\x00\x00\x01", 8);
    macho.resize(64, '\0');
    EXPECT_EQ(check_loadable(options, write("plain.so", "text")).value(), fs::path("/opt/host"));
    EXPECT_EQ(check_loadable(options, write("mac.so", macho)).error(),
              "This plugin can't load here. A Mac plugin: it can't run on this PC.");
    EXPECT_EQ(check_loadable(options, write("win.dll", pe32)).error(),
              "This plugin can't load here. A Windows plugin: it can't run on this PC.");
}

// ---- relinking

struct RelinkFolders {
    base::testing::TempFolder temp{"relink"};
    std::string make(const std::string& relative) {
        const fs::path p = temp.path / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        return p.string();
    }
    std::string gone(const std::string& relative) { return (temp.path / relative).string(); }
};

TEST(Relink, BuiltInPluginsFirst) {
    RelinkFolders f;
    const std::string installed = f.make("builtin/Fernhollow.vst3");
    SlotTableData data;
    data.shipped = {{"fernhollow", "Fernhollow", installed, {"ABCDEF01"}, "Fernhollow.vst3", {"Fern.vst3"}}};
    const auto ref = [](std::string path, std::string cid) {
        return project::PluginRef{"vst3", std::move(path), std::move(cid), "Old name", "V", "t-1.fx-1"};
    };
    struct Case {
        project::PluginRef in;
        std::optional<std::string> path;  // none: not relinked
    };
    const std::string old_copy = f.make("elsewhere/Fern.vst3");
    const std::string other_current = f.make("elsewhere/Fernhollow.vst3");
    const Case cases[] = {
        {ref(f.gone("moved/Fernhollow.vst3"), "abcdef01"), installed},  // class id in another case
        {ref(installed + "/", "ABCDEF01"), std::nullopt},               // already there, written otherwise
        {ref(f.temp.path.string() + "//builtin/./Fernhollow.vst3", "ABCDEF01"), std::nullopt},
        {ref(old_copy, ""), installed},                                  // an old copy under a former name
        {ref(other_current, ""), std::nullopt},                          // the current name elsewhere stays
        {ref(f.gone("x/fernhollow.vst3"), ""), std::nullopt},            // names compare exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.path);
        const auto out = resolve_plugin_ref(data, c.in);
        ASSERT_EQ(out.has_value(), c.path.has_value());
        if (!out) continue;
        EXPECT_EQ(out->path, *c.path);
        EXPECT_EQ(out->name, "Fernhollow");
        EXPECT_EQ(out->state, c.in.state);
    }
    project::PluginRef clap = ref(f.gone("moved/Fernhollow.vst3"), "abcdef01");
    clap.format = "clap";
    EXPECT_FALSE(shipped_entry_matches(data.shipped[0], clap));
}

TEST(Relink, MovedPluginsFromTheScan) {
    RelinkFolders f;
    const std::string there = f.make("new/Echo.clap");
    const std::string same_name = f.make("other/Echo.clap");
    SlotTableData data;
    data.known = {{"clap", "cid.gone", f.gone("lost/Echo.clap")}, {"clap", "cid.echo", there},
                  {"clap", "", same_name}, {"vst2", "", f.make("vst/Delay.so")}, {"vst3", "", f.make("vst3/delay.so")}};
    struct Case {
        project::PluginRef in;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {{"clap", f.gone("old/Echo.clap"), "cid.echo", "Echo", "M", std::nullopt}, there},
        // The first class of that id decides, even though a file of the same name exists elsewhere.
        {{"clap", f.gone("old/Echo.clap"), "cid.gone", "Echo", "M", std::nullopt}, std::nullopt},
        // So does the first class of that file name: here one whose file is gone too.
        {{"clap", f.gone("old/Echo.clap"), "", "Echo", "M", std::nullopt}, std::nullopt},
        {{"vst2", f.gone("old/Delay.so"), "", "D", "M", std::nullopt}, data.known[3].path},
        {{"vst2", f.gone("old/delay.so"), "", "D", "M", std::nullopt}, std::nullopt},  // exact names, same format
        {{"clap", there, "cid.other", "E", "M", std::nullopt}, std::nullopt},           // an existing file stays
        {{"fake", f.gone("old/Echo.clap"), "", "F", "M", std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.path + " " + c.in.cid);
        const auto out = resolve_plugin_ref(data, c.in);
        ASSERT_EQ(out.has_value(), c.path.has_value());
        if (out) {
            EXPECT_EQ(out->path, *c.path);
        }
    }
}

TEST(Relink, ProjectsAreRelinkedInPlace) {
    RelinkFolders f;
    PluginSlotTable table;
    const std::string there = f.make("new/Echo.clap");
    table.set_known_plugins({{"clap", "cid.echo", there}});
    project::Project p;
    p.tracks.resize(1);
    project::EffectSpec echo;
    echo.id = "fx-1";
    echo.kind = "plugin";
    echo.plugin = project::PluginRef{"clap", there, "cid.echo", "Echo", "M", "t-1.fx-1"};
    p.tracks[0].effects = {echo};
    const project::Project before = p;
    EXPECT_FALSE(relink_project_plugins(table, p));
    EXPECT_EQ(p, before);
    p.arrangement.master.effects = {echo};
    p.arrangement.master.effects[0].plugin->path = f.gone("old/Echo.clap");
    EXPECT_TRUE(relink_project_plugins(table, p));
    EXPECT_EQ(p.arrangement.master.effects[0].plugin->path, there);
    EXPECT_EQ(resolved_plugin_path(table, *echo.plugin), std::nullopt);
    EXPECT_TRUE(plugin_available(table, *p.arrangement.master.effects[0].plugin));
}

// ---- slot keys

project::EffectSpec plugin_effect(std::string id, std::optional<std::string> key) {
    project::EffectSpec e;
    e.id = std::move(id);
    e.kind = "plugin";
    e.plugin = project::PluginRef{"fake", "", "", "F", "M", std::move(key)};
    return e;
}

TEST(SlotKeys, KeysOfReferences) {
    EXPECT_EQ(slot_key_of({"vst3", "/p/Echo.vst3", "0123ABCD", "Echo", "M", std::nullopt}), "vst3|/p/Echo.vst3|0123ABCD");
    EXPECT_EQ(slot_key_of({"vst3", "/p/Echo.vst3", "0123ABCD", "Echo", "M", "t-1.fx-1"}), "t-1.fx-1");
}

TEST(SlotKeys, ACopiedKeyIsGivenAnewWithTheStoredState) {
    project::Project p;
    p.tracks.resize(2);
    p.tracks[0].id = "t-1";
    p.tracks[1].id = "t-2";
    p.tracks[0].effects = {plugin_effect("fx-1", "t-1.fx-1")};
    p.tracks[1].effects = {plugin_effect("fx-1", "t-1.fx-1"), plugin_effect("fx-2", "t-1.fx-1")};
    project::Bus bus;
    bus.id = "";  // an empty owner
    bus.effects = {plugin_effect("fx-1", std::nullopt)};
    p.arrangement.buses = {bus};
    p.plugin_states = {{"t-1.fx-1", bytes(R"({"gain":0.3})")}};
    assign_slot_keys(p);
    EXPECT_EQ(p.tracks[0].effects[0].plugin->state, "t-1.fx-1");  // the first holder keeps it
    EXPECT_EQ(p.tracks[1].effects[0].plugin->state, "t-2.fx-1");
    EXPECT_EQ(p.tracks[1].effects[1].plugin->state, "t-2.fx-2");
    EXPECT_EQ(p.arrangement.buses[0].effects[0].plugin->state, "_fx-1");
    EXPECT_EQ(text(p.plugin_states.at("t-2.fx-1")), R"({"gain":0.3})");
    EXPECT_EQ(text(p.plugin_states.at("t-2.fx-2")), R"({"gain":0.3})");
    EXPECT_EQ(p.plugin_states.size(), 3u);

    // A 120-character base leaves room for the number, and the loop ends.
    project::Project q;
    q.tracks.resize(1);
    q.tracks[0].id = std::string(117, 'a');
    q.tracks[0].effects = {plugin_effect("fx", std::nullopt), plugin_effect("fx", std::nullopt)};
    assign_slot_keys(q);
    EXPECT_EQ(q.tracks[0].effects[0].plugin->state, std::string(98, 'a') + "-2");
    EXPECT_EQ(q.tracks[0].effects[1].plugin->state, std::string(98, 'a') + "-3");
    const project::Project again = q;
    assign_slot_keys(q);
    EXPECT_EQ(q, again);  // keys kept once given
}

TEST(SlotSync, ARealLv2PluginKeepsItsGainThroughARateChange) {
    const fs::path bundle = "/usr/lib/lv2/eg-amp.lv2";
    if (!fs::exists(bundle)) GTEST_SKIP() << "Debian's lv2-examples (eg-amp) is not installed";
    Rig rig;
    const project::PluginRef amp{"lv2", bundle.string(), "http://lv2plug.in/plugins/eg-amp", "Simple Amplifier", "",
                                 "a-1.fx-1"};
    rig.table.set_known_plugins({{"lv2", amp.cid, amp.path}});
    auto started = sync_slot_plugins(rig.table, amp, 48000);
    ASSERT_TRUE(started) << started.error();
    // Values are set on the plug-in's 0..1 scale; the state holds the port's own value (dB).
    auto set = rig.table.slot_request("a-1.fx-1", json::Object{{"op", "set"}, {"param", "gain"}, {"value", 0.75}});
    ASSERT_TRUE(set) << set.error();
    const auto gain_db = [&]() -> std::optional<double> {
        auto state = rig.table.plugin_state("a-1.fx-1");
        if (!state) return std::nullopt;
        auto value = json::parse_text(text(*state));
        const json::Value* controls = value ? value->get("controls") : nullptr;
        const json::Value* gain = controls ? controls->get("gain") : nullptr;
        double db = 0;
        if (gain == nullptr || !gain->number_as_f64(db)) return std::nullopt;
        return db;
    };
    const std::optional<double> before = gain_db();
    ASSERT_TRUE(before);
    EXPECT_NE(*before, 0.0);  // moved from its default
    ASSERT_TRUE(sync_slot_plugins(rig.table, amp, 44100));
    EXPECT_EQ(rig.starts, 2);
    EXPECT_EQ(gain_db(), before);
}

}  // namespace
}  // namespace ortle::desktop::plugin_slots_test

namespace ortle::desktop::plugin_slots_test {
namespace {

const PluginStatus* status_of(const std::vector<PluginStatus>& list, const std::string& key) {
    for (const PluginStatus& status : list)
        if (status.key == key) return &status;
    return nullptr;
}

// Every slot the document's pushes name is in the status: while no audio engine runs (with why),
// while its start is under way, and once it runs or failed; the slots the document dropped go.
TEST(SlotStatus, EverySlotTheDocumentHoldsIsListed) {
    Rig rig;
    const std::string waiting = "The audio device isn't open; the plugin starts once it is.";
    const std::vector<project::PluginRef> before_engine{fake("a"), fake("b")};
    rig.table.hold_slot_plugins(before_engine, waiting);
    std::vector<PluginStatus> list = plugin_status_list(rig.table);
    ASSERT_EQ(list.size(), 2u);
    for (const PluginStatus& status : list) {
        EXPECT_EQ(status.name, "Fake");
        EXPECT_EQ(status.state, "failed");
        EXPECT_EQ(status.reason, waiting);
        EXPECT_EQ(status.latency, 0u);
    }
    // The engine is there: the next push holds them again and starts them.
    const std::vector<project::PluginRef> pushed{fake("a"), fake("b"), fake("c")};
    rig.table.hold_slot_plugins(pushed, std::nullopt);
    list = plugin_status_list(rig.table);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].state, "starting");
    EXPECT_EQ(list[2].reason, std::nullopt);
    ASSERT_TRUE(sync_slot_plugins(rig.table, fake("c"), 48000));
    rig.table.remember_plugin_state("b", bytes(R"({"gain":"x"})"));
    ASSERT_FALSE(sync_slot_plugins(rig.table, fake("b"), 48000));
    list = plugin_status_list(rig.table);
    ASSERT_EQ(list.size(), 3u);  // one entry a key
    EXPECT_EQ(status_of(list, "a")->state, "starting");
    EXPECT_EQ(status_of(list, "b")->state, "failed");
    EXPECT_NE(status_of(list, "b")->reason, waiting);
    EXPECT_EQ(status_of(list, "c")->state, "running");
    // The document no longer holds "a"; another document holds nothing yet.
    rig.table.stop_unused_slots({"b", "c"});
    list = plugin_status_list(rig.table);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(status_of(list, "a"), nullptr);
    rig.table.reset_slots_for_document({});
    EXPECT_TRUE(plugin_status_list(rig.table).empty());
}

// Without an audio device each slot's status gives the cause that keeps it from starting, the
// same one the start gives once a device is open; only a slot that could start says it waits.
TEST(SlotStatus, AMissingPluginNamesItsCauseWithOrWithoutADevice) {
    Rig rig;
    const std::string waiting = "The audio device isn't open; the plugin starts once it is.";
    std::string macho("\xcf\xfa\xed\xfe\x0c\x00\x00\x01", 8);
    macho.resize(64, '\0');
    const fs::path mac = rig.temp.path / "Mac.so";
    std::ofstream(mac, std::ios::binary) << macho;
    const fs::path unscanned = rig.temp.path / "Echo.so";
    std::ofstream(unscanned) << "not a plug-in";
    const std::string gone = (rig.temp.path / "Gone.clap").string();
    rig.table.set_known_plugins({{"vst2", "", mac.string()}});
    struct Case {
        project::PluginRef plugin;
        std::string without_device;  // the reason shown while no device is open
        std::optional<std::string> with_device;  // once it is: none for a running slot
    };
    const std::vector<Case> cases{
        {fake("a"), waiting, std::nullopt},
        {{"clap", gone, "org.gone", "Gone", "Maker", "b"},
         base::fill("Missing: Gone isn't installed on this PC (looked for {}).", gone),
         base::fill("Missing: Gone isn't installed on this PC (looked for {}).", gone)},
        {{"au", "", "", "Odd", "Maker", "c"}, "au plugins aren't supported yet.", "au plugins aren't supported yet."},
        {{"vst2", unscanned.string(), "", "Echo", "Maker", "d"},
         "Echo isn't in the plug-in list; add its folder and rescan.",
         "Echo isn't in the plug-in list; add its folder and rescan."},
        {{"vst2", mac.string(), "", "Apple", "Maker", "e"},
         "This plugin can't load here. A Mac plugin: it can't run on this PC.",
         "This plugin can't load here. A Mac plugin: it can't run on this PC."},
    };
    std::vector<project::PluginRef> plugins;
    for (const Case& c : cases) plugins.push_back(c.plugin);
    rig.table.hold_slot_plugins(plugins, waiting);
    std::vector<PluginStatus> list = plugin_status_list(rig.table);
    ASSERT_EQ(list.size(), cases.size());
    for (const Case& c : cases) {
        const PluginStatus* status = status_of(list, slot_key_of(c.plugin));
        ASSERT_NE(status, nullptr) << slot_key_of(c.plugin);
        EXPECT_EQ(status->state, "failed") << slot_key_of(c.plugin);
        EXPECT_EQ(status->reason, c.without_device) << slot_key_of(c.plugin);
    }
    EXPECT_EQ(rig.starts, 0);
    // The device opens: the same pushes start what can start and fail the rest for the same cause.
    rig.table.hold_slot_plugins(plugins, std::nullopt);
    for (const Case& c : cases) (void)sync_slot_plugins(rig.table, c.plugin, 48000);
    list = plugin_status_list(rig.table);
    ASSERT_EQ(list.size(), cases.size());
    for (const Case& c : cases) {
        const PluginStatus* status = status_of(list, slot_key_of(c.plugin));
        ASSERT_NE(status, nullptr) << slot_key_of(c.plugin);
        EXPECT_EQ(status->state, c.with_device ? "failed" : "running") << slot_key_of(c.plugin);
        EXPECT_EQ(status->reason, c.with_device) << slot_key_of(c.plugin);
    }
}

#ifdef TUNVALE_TEST_LV2_LATENCY
const std::string latency_probe = TUNVALE_TEST_LV2_LATENCY;
#else
const std::string latency_probe;
#endif

// The delay of the state's "delay" control (the probe reports it as its latency).
std::optional<std::uint32_t> probe_delay(PluginSlotTable& table, const std::string& key) {
    auto state = table.plugin_state(key);
    if (!state) return std::nullopt;
    auto value = json::parse_text(text(*state));
    const json::Value* controls = value ? value->get("controls") : nullptr;
    const json::Value* delay = controls ? controls->get("delay") : nullptr;
    double frames = 0;
    if (delay == nullptr || !delay->number_as_f64(frames)) return std::nullopt;
    return static_cast<std::uint32_t>(std::lround(frames));
}

// Our LV2 probe reports its delay only from a run(): the status shows it, the live and offline
// processors compensate it, and when it changes while the live instance runs, the status follows
// and asks for a push that builds the processors with the new one; an export's instance given the
// changed state reports that.
TEST(SlotStatus, AnLv2PluginsReportedLatencyIsShownCompensatedAndFollowed) {
    if (latency_probe.empty()) GTEST_SKIP() << "the latency probe is not built in this tree";
    Rig rig;
    const project::PluginRef probe{"lv2", latency_probe, "urn:tunvale:test:latency", "Latency probe", "", "a-1.fx-1"};
    rig.table.set_known_plugins({{"lv2", probe.cid, probe.path}});
    auto synced = sync_slot_plugins(rig.table, probe, 48000);
    ASSERT_TRUE(synced) << synced.error();
    EXPECT_EQ(synced->latency, 64u);
    ASSERT_EQ(plugin_status_list(rig.table).at(0).latency, 64u);

    OfflineProcessors keep_alive;
    auto offline = rig.table.offline_effect_processor(probe, 48000, keep_alive);
    ASSERT_TRUE(offline) << offline.error();
    EXPECT_EQ((*offline)->latency(), 64u + 64u);  // the plug-in's 64 and the bridge's chunk
    const auto [at, value] = impulse_response(**offline, 0ms);
    EXPECT_EQ(at, (*offline)->latency());  // what is reported is where the click comes out
    EXPECT_EQ(value, 1.0f);
    auto plain = rig.table.realtime_effect_processor(fake("k"), 48000);
    auto live = rig.table.realtime_effect_processor(probe, 48000);
    ASSERT_TRUE(plain && live);
    EXPECT_EQ((*live)->latency(), (*plain)->latency() + 64u);

    ASSERT_TRUE(rig.table.slot_request(probe.state.value(),
                                       json::Object{{"op", "set"}, {"param", "delay"}, {"value", 0.05}}));
    const std::optional<std::uint32_t> delay = probe_delay(rig.table, "a-1.fx-1");
    ASSERT_TRUE(delay);
    ASSERT_NE(*delay, 64u);
    // The live host reports the new delay from its next blocks.
    EXPECT_TRUE(eventually([&] {
        std::vector<float> left(256, 0.0f), right(256, 0.0f);
        (*live)->process(left, right);
        return status_of(plugin_status_list(rig.table), "a-1.fx-1")->latency == *delay;
    }));
    EXPECT_EQ(rig.table.take_latency_changes(), std::set<std::string>{"a-1.fx-1"});
    EXPECT_TRUE(rig.table.take_latency_changes().empty());
    synced = sync_slot_plugins(rig.table, probe, 48000);
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->latency, *delay);
    auto exported = start_offline_instance(rig.table, probe, 48000);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(exported->latency, *delay);
}

}  // namespace
}  // namespace ortle::desktop::plugin_slots_test
