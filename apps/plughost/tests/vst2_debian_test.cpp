// Installed Debian VST2 effects (DPF's, LSP's, Dragonfly's, ZynAddSubFX) through our host.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ortle/json/write/writer.hpp"
#include "temp_folder.hpp"
#include "vst2host/vst2_plugin.hpp"

namespace ortle::plughost {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> installed(const std::string& path) {
    if (!fs::exists(path)) return std::nullopt;
    return path;
}

#define NEED_VST2(var, path)          \
    const auto var = installed(path); \
    if (!var) GTEST_SKIP() << path << " is not installed"

std::unique_ptr<Vst2Plugin> load_or_throw(const std::string& path, std::uint32_t block = 256) {
    auto loaded = load_vst2(path, 48000, block);
    if (!loaded) throw std::runtime_error(loaded.error());
    return std::move(*loaded);
}

// Renders `blocks` blocks of `frames` with `events` in the first; the left channel comes back.
std::vector<float> render(Vst2Plugin& plugin, std::size_t frames, std::span<const MidiEvent> events, float input = 0.0f) {
    std::vector<float> in(frames, input), left(frames, -9.0f), right(frames, -9.0f);
    const float* ins[] = {in.data(), in.data()};
    float* outs[] = {left.data(), right.data()};
    plugin.process(ins, outs, frames, events);
    return left;
}

std::size_t first_sound(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > 1e-6f) return i;
    }
    return samples.size();
}

TEST(Vst2Debian, KarsSoundsAtTheNotesFrame) {
    NEED_VST2(kars, "/usr/lib/vst/Kars-vst.so");
    auto plugin = load_or_throw(*kars);
    EXPECT_EQ(plugin->name(), "Kars");
    const MidiEvent note{100, 0x90, 69, 127, 0};
    const auto out = render(*plugin, 256, std::span(&note, 1));
    EXPECT_EQ(first_sound(out), 100u) << "silent before the note, sounding from its frame";
    const auto described = describe_vst2(*kars);
    ASSERT_TRUE(described);
    EXPECT_EQ(*described->as_array()->at(0).get("subCategories")->as_string(), "Instrument");
}

TEST(Vst2Debian, ParametersOfDistrhoEffectsSetByNameAndIndex) {
    NEED_VST2(eq, "/usr/lib/vst/3BandEQ-vst.so");
    NEED_VST2(mverb, "/usr/lib/vst/MVerb-vst.so");
    for (const auto& path : {*eq, *mverb}) {
        auto plugin = load_or_throw(path);
        const json::Value params = plugin->param_list();
        ASSERT_GT(params.as_array()->size(), 2u) << path;
        const std::string title = *params.as_array()->at(1).get("title")->as_string();
        ASSERT_TRUE(plugin->set_param(title, 0.25)) << title;
        EXPECT_NEAR(*plugin->param_list().as_array()->at(1).get("value")->as_f64(), 0.25, 1e-6) << path;
        ASSERT_TRUE(plugin->set_param("1", 0.75));
        EXPECT_NEAR(*plugin->param_list().as_array()->at(1).get("value")->as_f64(), 0.75, 1e-6) << path;
        const json::Value state = plugin->get_state();
        auto second = load_or_throw(path);
        ASSERT_TRUE(second->set_state(state));
        EXPECT_EQ(json::write_compact(second->get_state()), json::write_compact(state)) << path;
    }
}

// Dragonfly keeps one program (DPF's build lists no more), so nothing is listed but "0" loads;
// its state is a chunk.
TEST(Vst2Debian, DragonflyHasOneProgramAndAChunk) {
    NEED_VST2(room, "/usr/lib/lxvst/DragonflyRoomReverb-vst.so");
    auto plugin = load_or_throw(*room);
    EXPECT_EQ(json::write_compact(plugin->preset_list()), "[]");
    EXPECT_TRUE(plugin->load_preset("0"));
    const auto refused = plugin->load_preset("1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "No preset 1.");
    ASSERT_TRUE(plugin->set_param("0", 0.3));
    const json::Value state = plugin->get_state();
    ASSERT_NE(state.get("chunk"), nullptr) << json::write_compact(state);
    auto second = load_or_throw(*room);
    ASSERT_TRUE(second->set_state(state));
    EXPECT_NEAR(*second->param_list().as_array()->at(0).get("value")->as_f64(),
                *plugin->param_list().as_array()->at(0).get("value")->as_f64(), 1e-6);
}

TEST(Vst2Debian, LspShimsLoadTheirCoreLibrary) {
    NEED_VST2(comp, "/usr/lib/vst/lsp-plugins/compressor-stereo.so");
    auto plugin = load_or_throw(*comp);
    EXPECT_FALSE(plugin->name().empty());
    ASSERT_GT(plugin->param_list().as_array()->size(), 5u);
    ASSERT_TRUE(plugin->set_param("2", 0.5));
    const json::Value state = plugin->get_state();
    auto second = load_or_throw(*comp);
    ASSERT_TRUE(second->set_state(state));
    EXPECT_NEAR(*second->param_list().as_array()->at(2).get("value")->as_f64(), 0.5, 1e-3);
    render(*plugin, 256, {}, 0.1f);
}

}  // namespace
}  // namespace ortle::plughost
