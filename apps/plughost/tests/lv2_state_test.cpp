// The JSON saved state of LV2 plug-ins: what getState gives, what setState takes, and round trips
// through a second instance and a second host process.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <cmath>

#include "lv2_rig.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "plugin/state_encoding.hpp"
#include "served_host.hpp"

namespace ortle::plughost {
namespace {

using testing::installed_bundle;
using testing::load_or_throw;
using testing::Lv2Blocks;
using testing::port_of;

// Malformed text throws, so a typing slip in a test fails that test with the text shown instead of
// reaching set_state as some other value.
json::Value parsed(std::string_view text) {
    auto value = json::parse_text(text);
    if (!value) throw std::runtime_error("bad JSON in the test: " + std::string(text));
    return std::move(*value);
}

// Both arguments are pasted in as they stand. The flags therefore need their own quotes to become
// a JSON text: "\"3\"" yields the string "3", while "3" yields a number.
std::string calls_entry(std::string_view flags, std::string_view value = "BQAAAA==") {
    return R"({"key":"urn:tunvale:test:worker#calls","type":"http://lv2plug.in/ns/ext/atom#Int","flags":)" +
           std::string(flags) + R"(,"value":")" + std::string(value) + R"("})";
}

TEST(Lv2StateJson, SetStateTakesEntriesAndControls) {
    auto plugin = load_or_throw(TUNVALE_TEST_LV2_WORKER, std::nullopt);
    const std::uint32_t requests = port_of(*plugin, "requests");
    const std::uint32_t size = port_of(*plugin, "size");
    // The probe's restore writes the flags it was handed to this output, which makes them readable
    // here without running a block.
    const std::uint32_t flags = port_of(*plugin, "restored_flags");
    // "flags" counts only as a non-negative integer, by its low 32 bits.
    const struct {
        std::string flags;
        // 4294967297 is 2^32 + 1, so its low 32 bits leave 1. The unusable flags arrive as 0 and
        // the entry is still restored.
        float restored;
    } flag_cases[] = {{"3", 3}, {"-1", 0}, {"2.5", 0}, {"4294967297", 1}, {"\"3\"", 0}};
    for (const auto& c : flag_cases) {
        ASSERT_TRUE(plugin->set_state(parsed(R"({"state":[)" + calls_entry(c.flags) + "]}"))) << c.flags;
        EXPECT_EQ(plugin->control_value(flags), c.restored) << c.flags;
    }

    const struct {
        std::string state;
        std::string error;  // empty: it succeeds
        float requests;     // the control afterwards
    } cases[] = {
        // Controls are stored unchanged, out of range too; a text is not a value.
        {R"({"controls":{"requests":500,"size":"9","nothing":1}})", "", 500},
        {R"({"state":[{"key":"urn:tunvale:test:worker#calls","value":"BQAAAA=="}],"controls":{"requests":1}})",
         "Worker probe refused its saved settings.", 500},
        {R"({"state":[)" + calls_entry("0", "BQ AAAA==") + R"(],"controls":{"requests":2}})", "Bad state encoding.", 500},
        // A number of the wrong size for its type never reaches the plug-in.
        {R"({"state":[)" + calls_entry("0", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAaBwAAAA==") + R"(],"controls":{"requests":2}})",
         "Worker probe refused its saved settings.", 500},
        {R"({"state":[)" + calls_entry("0", "BQAA") + R"(],"controls":{"requests":2}})",
         "Worker probe refused its saved settings.", 500},
        {R"({"state":[{"key":7,"type":"t","value":""},)" + calls_entry("0") + R"(],"controls":{"requests":3}})", "", 3},
        {R"({"state":"none","controls":{"requests":4}})", "", 4},
        {R"([1,2])", "", 4},
        {R"("text")", "", 4},
    };
    // All cases share one plug-in, so their order matters. The first leaves requests at 500, and
    // each refused case must still show 500: its controls are not applied when its state is
    // rejected. The later successes move it to 3 and then 4, and the last two inputs, which are
    // not objects, succeed and change nothing.
    for (const auto& c : cases) {
        const auto done = plugin->set_state(parsed(c.state));
        EXPECT_EQ(done ? std::string() : done.error(), c.error) << c.state;
        EXPECT_EQ(plugin->control_value(requests), c.requests) << c.state;
        // No case gives size a usable number, the text "9" included, so it keeps the value it had
        // after loading.
        EXPECT_EQ(plugin->control_value(size), 4.0f) << c.state;
    }
}

// A save that fails leaves "state" out, whatever it stored before failing; there is no error.
TEST(Lv2StateJson, AFailedSaveLeavesTheStateOut) {
    auto plugin = load_or_throw(TUNVALE_TEST_LV2_WORKER, std::nullopt);
    // The probe's save stores its property first and then reports an error because requests is
    // below zero.
    ASSERT_TRUE(plugin->set_state(parsed(R"({"controls":{"requests":-1}})")));
    const json::Value refused = plugin->get_state();
    EXPECT_EQ(refused.get("state"), nullptr) << json::write_compact(refused);
    ASSERT_NE(refused.get("controls"), nullptr);
    // The controls must survive the failed save. The value is written as a floating-point number,
    // hence "-1.0" and not "-1".
    EXPECT_EQ(json::write_compact(*refused.get("controls")->get("requests")), "-1.0");
    EXPECT_EQ(json::write_compact(*refused.get("format")), R"("lv2")");
    // Zero is no longer negative, so the same instance can save again; the earlier failure must
    // not stick.
    ASSERT_TRUE(plugin->set_state(parsed(R"({"controls":{"requests":0}})")));
    const json::Value saved = plugin->get_state();
    ASSERT_NE(saved.get("state"), nullptr) << json::write_compact(saved);
    // Flags 3 is LV2_STATE_IS_POD (1) plus LV2_STATE_IS_PORTABLE (2), as the probe passes them to
    // store. No work has been scheduled yet, so the saved call count is zero.
    EXPECT_EQ(json::write_compact(*saved.get("state")),
              R"([{"flags":3,"key":"urn:tunvale:test:worker#calls","type":"http://lv2plug.in/ns/ext/atom#Int","value":"AAAAAA=="}])");
}

TEST(Lv2StateJson, WithoutAStateInterfaceOnlyControls) {
    NEED_BUNDLE(amp, "eg-amp.lv2");
    auto plugin = load_or_throw(*amp, std::nullopt);
    // The value "!" is not base64, yet the call succeeds: with no state interface to receive them,
    // the entries are not checked.
    ASSERT_TRUE(plugin->set_state(parsed(R"({"controls":{"gain":0.1},"state":[{"key":"k","type":"t","value":"!"}]})")));
    // The control is held as a float, so 0.1 comes back as the nearest float widened to a double.
    EXPECT_EQ(json::write_compact(plugin->get_state()),
              R"({"controls":{"gain":0.10000000149011612},"format":"lv2"})");
}

// Hidden inputs are taken, never written.
TEST(Lv2StateJson, Fil4ControlsRoundTrip) {
    NEED_BUNDLE(fil4, "fil4.lv2");
    const char* stereo = "http://gareus.org/oss/lv2/fil4#stereo";
    auto first = load_or_throw(*fil4, stereo);
    for (const auto& [id, value] : {std::pair{"gain", 0.8}, {"HighPass", 1.0}, {"LSfreq", 0.3}, {"sec1", 1.0}}) {
        ASSERT_TRUE(first->set_param(id, value)) << id;
    }
    const json::Value saved = first->get_state();
    auto second = load_or_throw(*fil4, stereo);
    ASSERT_TRUE(second->set_state(saved));
    EXPECT_EQ(json::write_compact(second->get_state()), json::write_compact(saved));
    // The saved text leaves hidden inputs out, so equal texts alone would not show that those
    // agree; the ports are compared directly as well.
    for (const auto& port : first->description().ports) {
        if (port.kind != Lv2PortKind::control || !port.input) continue;
        EXPECT_EQ(second->control_value(port.index), first->control_value(port.index)) << port.symbol;
        if (port.hidden) {
            EXPECT_EQ(saved.get("controls")->get(port.symbol), nullptr) << port.symbol;
        }
    }
}

// The impulse's path travels in the state; the second instance plays the same.
TEST(Lv2StateJson, ZeroconvoRoundTripsItsImpulse) {
    NEED_BUNDLE(convo, "zeroconvo.lv2");
    const char* mono = "http://gareus.org/oss/lv2/zeroconvolv#Mono";
    // The second instance below uses the same rate and block length, so the two outputs can be
    // compared sample by sample.
    auto first = load_or_throw(*convo, mono, 48000, 256);
    ASSERT_TRUE(first->load_preset("http://gareus.org/oss/lv2/zeroconvolv/pset#noopMono"));
    const json::Value saved = first->get_state();
    const json::Value* state = saved.get("state");
    ASSERT_NE(state, nullptr);
    bool path_found = false;
    for (const json::Value& entry : *state->as_array()) {
        if (*entry.get("type")->as_string() != LV2_ATOM__Path) continue;
        const auto bytes = base64_decode(*entry.get("value")->as_string());
        ASSERT_TRUE(bytes);
        const std::string path(bytes->begin(), bytes->end());
        // The stored path includes its terminating zero byte, so the expected string needs one
        // appended explicitly.
        EXPECT_EQ(path, (*convo / "ir" / "delta-48k.wav").string() + std::string(1, '\0'));
        path_found = true;
    }
    // Without this check, a state holding no path entry would skip the loop's comparisons and pass
    // unnoticed.
    EXPECT_TRUE(path_found) << json::write_compact(saved);
    auto second = load_or_throw(*convo, mono, 48000, 256);
    ASSERT_TRUE(second->set_state(saved));
    Lv2Blocks a(1, 1, 24000);
    for (std::size_t i = 0; i < a.in[0].size(); ++i) a.in[0][i] = 0.5f * std::sin(0.013f * static_cast<float>(i));
    // Copied only after the input is filled, so both instances are fed the same sine.
    Lv2Blocks b = a;
    a.run_all(*first, 256);
    b.run_all(*second, 256);
    // The first 12000 frames, a quarter of a second at 48 kHz, are left out, so differences while
    // the instances start up don't count.
    for (std::size_t i = 12000; i < a.out[0].size(); ++i) ASSERT_NEAR(a.out[0][i], b.out[0][i], 1e-6) << i;
}

// eg-params' values changed through patch:Set survive a second host process.
TEST(Lv2StateJson, EgParamsAcrossHostProcesses) {
    NEED_BUNDLE(params, "eg-params.lv2");
    const std::string load = R"({"op":"load","kind":"lv2","path":")" + params->string() + R"("})";
    std::vector<std::vector<float>> out;
    testing::Served first;
    ASSERT_NE(first.ask(load).find(R"("ok":true)"), std::string::npos);
    const std::string before = first.ask(R"({"op":"getState"})");
    // Position 1 is right after the opening brace, so "ok" has to be the reply's first member.
    ASSERT_EQ(first.ask(R"({"op":"set","param":"10000","value":0.75})").find(R"("ok":true)"), 1u);
    ASSERT_EQ(first.ask(R"({"op":"set","param":"10001","value":0.25})").find(R"("ok":true)"), 1u);
    // A block has to run between the set requests and getState, since the new values reach the
    // plug-in with the audio.
    ASSERT_EQ(first.block(out, 64, 0.0f, BlockWait::up_to(std::chrono::seconds(20))), BlockStatus::Output);
    const std::string saved = first.ask(R"({"op":"getState"})");
    // If the changes had not arrived, the round trip below would merely compare defaults with
    // defaults.
    ASSERT_NE(saved, before);
    ASSERT_EQ(saved.substr(0, 20), R"({"ok":true,"state":{)");

    testing::Served second;
    ASSERT_NE(second.ask(load).find(R"("ok":true)"), std::string::npos);
    // Dropping the first 11 characters, {"ok":true, with its comma, leaves "state":{...}} and the
    // reply's own last brace closes the new request.
    EXPECT_EQ(second.ask(R"({"op":"setState",)" + saved.substr(11)), R"({"ok":true})");
    // No block runs in the second host before this, so the restored values must already show in
    // getState.
    EXPECT_EQ(second.ask(R"({"op":"getState"})"), saved);
}

}  // namespace
}  // namespace ortle::plughost
