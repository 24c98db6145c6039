// Installed Debian VST2 effects (DPF's, LSP's, Dragonfly's, ZynAddSubFX) through our host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "lv2_rig.hpp"
#include "lv2host/lv2_plugin.hpp"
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

// The fundamental of a steady tone: the lag of the strongest autocorrelation between 2 and 20 ms.
double fundamental(const std::vector<float>& x, double rate) {
    const std::size_t from = static_cast<std::size_t>(rate * 0.002), to = static_cast<std::size_t>(rate * 0.02);
    const std::size_t n = x.size() - to;
    double best = -1.0;
    std::size_t lag = from;
    for (std::size_t l = from; l < to; ++l) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * double(x[i + l]);
        if (sum > best) {
            best = sum;
            lag = l;
        }
    }
    // The peak between its neighbours (a parabola through the three).
    auto at = [&](std::size_t l) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += double(x[i]) * double(x[i + l]);
        return sum;
    };
    const double a = at(lag - 1), b = at(lag), c = at(lag + 1);
    const double shift = (a - 2 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    return rate / (double(lag) + shift);
}

// Nekobi works its tuning out anew whenever the parameter is set, and not as it starts: a state
// restored with the values it already holds must leave its A4 at 440 Hz (its LV2 build and lilv
// agree), not 386 cents sharp.
TEST(Vst2Debian, NekobiKeepsItsPitchThroughARestoredState) {
    NEED_VST2(nekobi, "/usr/lib/vst/Nekobi-vst.so");
    auto plugin = load_or_throw(*nekobi, 512);
    ASSERT_TRUE(plugin->set_state(plugin->get_state()));
    const MidiEvent note{0, 0x90, 69, 100, 0};
    std::vector<float> sound;
    for (int block = 0; block < 60; ++block) {
        const auto out = render(*plugin, 512, block == 0 ? std::span(&note, 1) : std::span<const MidiEvent>{});
        if (block >= 20) sound.insert(sound.end(), out.begin(), out.end());
    }
    const double cents = 1200.0 * std::log2(fundamental(sound, 48000.0) / 440.0);
    EXPECT_NEAR(cents, 0.0, 15.0);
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
    // The core library stays mapped for the rest of the run, so that the leak checker can name
    // it for what it keeps past its unloading (see the suppressions in the support library).
    for (const auto& entry : fs::directory_iterator(fs::path(*comp).parent_path())) {
        if (entry.path().filename().string().starts_with("lsp-plugins-vst2-")) {
            (void)::dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        }
    }
    EXPECT_FALSE(plugin->name().empty());
    ASSERT_GT(plugin->param_list().as_array()->size(), 5u);
    ASSERT_TRUE(plugin->set_param("2", 0.5));
    const json::Value state = plugin->get_state();
    auto second = load_or_throw(*comp);
    ASSERT_TRUE(second->set_state(state));
    EXPECT_NEAR(*second->param_list().as_array()->at(2).get("value")->as_f64(), 0.5, 1e-3);
    render(*plugin, 256, {}, 0.1f);
}

// DPF builds one source as LV2 and as VST2: a sweep through its LV2 build in our LV2 host (itself
// checked against lv2apply, which cannot host DPF's builds: they need the options feature) and
// through its VST2 build at the same control values (VST2 parameters are the LV2 ranges
// normalised) agrees.
// Debian builds ZynAddSubFX's VST2 without its interface: it flags no editor, and opening one is
// refused with the sentence for a plug-in without a window, before any window is made.
TEST(Vst2Debian, ZynAddSubFXHasNoEditorToOpen) {
    NEED_VST2(zyn, "/usr/lib/vst/ZynAddSubFX.so");
    auto plugin = load_or_throw(*zyn);
    const auto opened = plugin->open_editor(0, "ZynAddSubFX", false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "This plugin has no window.");
    EXPECT_FALSE(plugin->editor_open());
}

TEST(Vst2AgainstLv2, DistrhoEffectsRenderAsTheirLv2Builds) {
    const struct {
        std::string vst2;
        std::string lv2;
        std::vector<std::pair<std::string, float>> controls;  // LV2 symbol and plain value
        std::vector<std::pair<std::string, double>> params;   // VST2 index text and normalised value
    } cases[] = {
        // Every control is set: the LV2 build's defaults of the crossover frequencies differ.
        {"/usr/lib/vst/3BandEQ-vst.so", "3BandEQ.lv2",
         {{"low", 12}, {"mid", -12}, {"high", 0}, {"master", -6}, {"low_mid", 250}, {"mid_high", 5750}},
         {{"0", 0.75}, {"1", 0.25}, {"2", 0.5}, {"3", 0.375}, {"4", 0.25}, {"5", 0.25}}},
        {"/usr/lib/vst/PingPongPan-vst.so", "PingPongPan.lv2", {{"freq", 25}, {"width", 50}}, {{"0", 0.25}, {"1", 0.5}}},
    };
    int compared = 0;
    for (const auto& c : cases) {
        const auto bundle = testing::installed_bundle(c.lv2);
        if (!fs::exists(c.vst2) || !bundle) continue;
        constexpr std::size_t frames = 12000;
        testing::Lv2Blocks through_lv2(2, 2, frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = double(i) / 48000;
            through_lv2.in[0][i] = float(0.6 * std::sin(2 * M_PI * (300 + 9000 * t) * t));
            through_lv2.in[1][i] = float(0.5 * std::sin(2 * M_PI * 440 * t));
        }
        testing::Lv2Blocks through_vst2 = through_lv2;
        auto lv2 = testing::load_or_throw(*bundle, std::nullopt, 48000, 256);
        for (const auto& [symbol, value] : c.controls) testing::write_control(*lv2, testing::port_of(*lv2, symbol), value);
        auto vst2 = load_or_throw(c.vst2, 256);
        for (const auto& [id, value] : c.params) ASSERT_TRUE(vst2->set_param(id, value));
        through_lv2.run_all(*lv2, 256);
        through_vst2.run_all(*vst2, 256);
        double worst = 0;
        for (int k = 0; k < 2; ++k) {
            for (std::size_t i = 0; i < frames; ++i) {
                worst = std::max(worst, std::fabs(double(through_lv2.out[k][i]) - through_vst2.out[k][i]));
            }
        }
        EXPECT_LE(worst, 1e-6) << c.vst2;
        EXPECT_NE(through_vst2.out[0], through_vst2.in[0]) << c.vst2 << " changed the sound";
        ++compared;
    }
    if (compared == 0) GTEST_SKIP() << "DPF's LV2 and VST2 builds are not installed";
}

}  // namespace
}  // namespace ortle::plughost
