// VST2 effects in the real host process: a load, blocks through the exchange, and a state that
// travels from one host process into another.
#include "host_test_values.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/write/writer.hpp"
#include "served_host.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace ortle::plughost {
namespace {

using testing::patient;

using testing::Served;

std::string load_line(const std::string& path) {
    return R"({"op":"load","kind":"vst2","sampleRate":44100,"path":")" + path + R"("})";
}

TEST(Vst2Serve, BlocksThroughTheProbeEffect) {
    Served s;
    const std::string probe = std::string(TUNVALE_TEST_VST2) + "/probe-plain.so";
    const std::string loaded = s.ask(load_line(probe));
    // The probe's flags say it has an editor: the reply offers its window.
    EXPECT_EQ(loaded.substr(0, 49), R"({"editor":true,"latency":0,"name":"Probe","ok":tr)") << loaded;
    // The reply reads the parameter back, whichever name it was set by: its id, its title, or
    // its name in other letter case.
    for (const char* name : {"0", "Gain", "gAIN"}) {
        const std::string set = s.ask(std::string(R"({"op":"set","param":")") + name + R"(","value":0.5})");
        ASSERT_EQ(set.substr(0, 11), R"({"ok":true,)") << set;
        EXPECT_NE(set.find(R"("id":0,)"), std::string::npos) << name << ": " << set;
        EXPECT_NE(set.find(R"("value":0.5)"), std::string::npos) << name << ": " << set;
    }
    std::vector<std::vector<float>> out;
    ASSERT_EQ(s.block(out, 64, 0.5f, patient), BlockStatus::Output);
    EXPECT_EQ(out[0], std::vector<float>(64, 0.25f));
    EXPECT_EQ(s.ask(R"({"op":"loadPreset","id":"7"})"), R"({"error":"No preset 7.","ok":false})");
    EXPECT_EQ(s.ask(R"({"op":"editorWindow"})"), R"({"ok":true,"window":0})");
}

TEST(Vst2Serve, AnInstrumentsChunkRoundTripsIntoASecondHost) {
    const std::string zyn = "/usr/lib/vst/ZynAddSubFX.so";
    if (!std::filesystem::exists(zyn)) GTEST_SKIP() << "zynaddsubfx-vst is not installed";
    Served first(2, 256);
    ASSERT_EQ(first.ask(load_line(zyn)).find(R"("ok":true)") != std::string::npos, true);
    ASSERT_EQ(first.ask(R"({"op":"set","param":"1","value":0.25})").substr(0, 11), R"({"ok":true,)");
    const json::Value state = first.host->request(R"({"op":"getState"})");
    ASSERT_NE(state.get("state"), nullptr);
    const json::Value* chunk = state.get("state")->get("chunk");
    ASSERT_TRUE(chunk != nullptr && chunk->as_string() != nullptr && chunk->as_string()->size() > 100)
        << json::write_compact(state);

    Served second(2, 256);
    ASSERT_EQ(second.ask(load_line(zyn)).find(R"("ok":true)") != std::string::npos, true);
    const std::string restore = R"({"op":"setState","state":)" + json::write_compact(*state.get("state")) + "}";
    EXPECT_EQ(second.ask(restore), R"({"ok":true})");
    const json::Value again = second.host->request(R"({"op":"getState"})");
    EXPECT_EQ(json::write_compact(*again.get("state")), json::write_compact(*state.get("state")));
    const MidiEvent note{0, 0x90, 60, 100, 0};
    std::vector<std::vector<float>> out;
    bool sounded = false;
    for (int i = 0; i < 8 && !sounded; ++i) {
        ASSERT_EQ(second.block(out, 256, 0.0f, patient, i == 0 ? std::span(&note, 1) : std::span<const MidiEvent>{}),
                  BlockStatus::Output);
        for (const float v : out[0]) sounded = sounded || v != 0.0f;
    }
    EXPECT_TRUE(sounded) << "the restored instrument plays";
}

}  // namespace
}  // namespace ortle::plughost
