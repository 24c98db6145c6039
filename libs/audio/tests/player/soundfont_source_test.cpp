#include "dsp_oracles.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/engine/device_thread.hpp"
#include "ortle/audio/engine/engine.hpp"
#include "ortle/audio/engine/output_renderer.hpp"
#include "ortle/audio/player/sources.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::kTimGM;

bool have_timgm() {
    std::error_code error;
    return fs::is_regular_file(kTimGM, error);
}

// The output callback's graph for these tests: the rack alone, with one note played on slot 0
// once the slot has its source.
std::atomic<int> note_to_play{-1};

void rack_with_one_note(RenderState& state, SourceRack& rack, std::span<float> left, std::span<float> right) {
    if (rack.size() > 0) {
        const int note = note_to_play.exchange(-1);
        if (note >= 0) rack.rack_note(std::uint16_t{0}, 0, static_cast<std::uint8_t>(note), 110);
    }
    rack.rack_render(left, right);
    state.clock_ticks.clear();
}

base::Result<std::unique_ptr<Engine>> start_on_simulated_device(std::shared_ptr<const SoundFont> font,
                                                          std::shared_ptr<OutputCapture> capture = nullptr) {
    DeviceEnvironment environment;
    environment.output = engine_output_factory(&rack_with_one_note);
    environment.simulated = SimulatedDevice{.block_frames = 64, .sample_rate = 48000, .input_channels = 2};
    environment.output_capture = std::move(capture);
    return engine_start(std::move(font), {}, device_thread_body(std::move(environment)));
}

TEST(SoundFontSource, SilenceWithoutAFontOrWhenTheSynthesizerRefuses) {
    EXPECT_NE(dynamic_cast<SilentSource*>(soundfont_or_silence(nullptr, 48000).get()), nullptr);
    if (!have_timgm()) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    const auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    // FluidSynth plays no 1000 Hz stream.
    EXPECT_NE(dynamic_cast<SilentSource*>(soundfont_or_silence(*font, 1000).get()), nullptr);
    const auto refused = new_soundfont_source_with_shared(*font, 1000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "requested set value for 'synth.sample-rate' out of range");

    Owned<Instrument> source = soundfont_or_silence(*font, 48000);
    auto* played = dynamic_cast<SoundFontInstrument*>(source.get());
    ASSERT_NE(played, nullptr);
    // No clean-DI font is stored in this process.
    EXPECT_FALSE(played->has_clean_di());
}

// The engine's rack builds no source of its own, with or without a font: a slot it adds without
// a source handed in stays empty until a resize hands it one (the engine's push builds them of
// the engine's font on the sending thread: engine_push_test).
TEST(SoundFontSource, TheEnginesRackBuildsNoSourceItself) {
    std::vector<std::shared_ptr<const SoundFont>> fonts = {nullptr};
    if (have_timgm()) {
        const auto font = load_soundfont(kTimGM);
        ASSERT_TRUE(font) << font.error();
        fonts.push_back(*font);
    }
    for (const auto& font : fonts) {
        SCOPED_TRACE(font ? "with a font" : "without a font");
        auto renderer = new_output_renderer(font, 48000, std::make_shared<PlayerStatus>(),
                                            std::make_shared<RackMeters>(), {});
        ASSERT_TRUE(renderer) << renderer.error();
        SourceRack& rack = *renderer->rack;
        EXPECT_EQ(rack.size(), 0u);
        rack.rack_resize(2);
        ASSERT_EQ(rack.size(), 2u);
        EXPECT_EQ(rack.source(0), nullptr);
        EXPECT_EQ(rack.source(1), nullptr);
        std::vector<Owned<Instrument>> added;
        added.push_back(soundfont_or_silence(font, 48000));
        added.push_back(soundfont_or_silence(font, 48000));
        const Instrument* first = added[0].get();
        const Instrument* second = added[1].get();
        rack.rack_resize(2, added);
        EXPECT_EQ(rack.source(0), first);
        EXPECT_EQ(rack.source(1), second);
        EXPECT_FALSE(added[0]);
    }
}

// The threads of this process, as /proc lists them.
std::size_t process_threads() {
    std::error_code error;
    std::size_t count = 0;
    for (fs::directory_iterator it("/proc/self/task", error), end; !error && it != end; it.increment(error)) ++count;
    return count;
}

// FluidSynth prepares a font's samples in an OpenMP region; libgomp would run it on a team of a
// thread per core (kept afterwards for the thread's next region) that mostly spins. A thread
// that builds synthesizers runs that region itself.
TEST(SoundFontSource, BuildingASynthesizerStartsNoThreads) {
    if (!have_timgm()) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: OpenMP starts no team";
    const auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    // A thread of its own: libgomp keeps a team for each thread that has opened a region.
    std::size_t before = 0, after = 0;
    bool built = false;
    std::thread builder([&] {
        before = process_threads();
        built = dynamic_cast<SoundFontInstrument*>(soundfont_or_silence(*font, 48000).get()) != nullptr;
        after = process_threads();
    });
    builder.join();
    EXPECT_TRUE(built);
    EXPECT_GT(before, 1u);
    EXPECT_EQ(after, before);
}

// What a source plays for a few notes of two programs, both sides one block after the other.
std::vector<float> play_notes(Instrument& source) {
    source.locate(true, 0.0);
    source.handle_midi(0, 0xC0, 48, 0);
    source.handle_midi(1, 0xC0, 0, 0);
    std::vector<float> out, l(512), r(512);
    for (int block = 0; block < 40; ++block) {
        if (block % 8 == 0) {
            source.note(0, static_cast<std::uint8_t>(50 + block / 8), 100, 0);
            source.note(1, static_cast<std::uint8_t>(70 - block / 8), 90, 0);
        }
        source.render(l, r);
        out.insert(out.end(), l.begin(), l.end());
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Sources built side by side (their font loads run at once past the point where they take the
// font's samples) each play to the bit as one built alone, for any number of them and threads.
TEST(SoundFontSource, SourcesBuiltSideBySidePlayAsOneBuiltAlone) {
    EXPECT_TRUE(soundfonts_or_silence(nullptr, 48000, 0).empty());
    for (const Owned<Instrument>& silent : soundfonts_or_silence(nullptr, 48000, 3))
        EXPECT_NE(dynamic_cast<SilentSource*>(silent.get()), nullptr);
    if (!have_timgm()) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    const auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    // FluidSynth plays no 1000 Hz stream: every source is silent.
    for (const Owned<Instrument>& refused : soundfonts_or_silence(*font, 1000, 4, 2))
        EXPECT_NE(dynamic_cast<SilentSource*>(refused.get()), nullptr);

    Owned<Instrument> alone = soundfont_or_silence(*font, 48000);
    ASSERT_NE(dynamic_cast<SoundFontInstrument*>(alone.get()), nullptr);
    const std::vector<float> want = play_notes(*alone);
    ASSERT_GT(*std::max_element(want.begin(), want.end()), 0.01f);
    struct Case {
        std::size_t count;
        std::size_t threads;  // 0: one per core
    };
    for (const Case c : {Case{1, 0}, Case{3, 1}, Case{5, 2}, Case{16, 8}, Case{4, 16}, Case{12, 0}}) {
        std::vector<Owned<Instrument>> built = soundfonts_or_silence(*font, 48000, c.count, c.threads);
        ASSERT_EQ(built.size(), c.count) << c.count << " on " << c.threads;
        for (std::size_t k = 0; k < built.size(); ++k) {
            ASSERT_NE(dynamic_cast<SoundFontInstrument*>(built[k].get()), nullptr) << k << " of " << c.count;
            EXPECT_EQ(play_notes(*built[k]), want) << k << " of " << c.count << " on " << c.threads;
        }
    }
}

// A font the synthesizer refuses when the stream opens (here: cut short on disk after it was
// loaded) stops the engine's start with FluidSynth's own text.
TEST(SoundFontSource, ABrokenFontStopsTheEnginesStartWithTheSynthesizersText) {
    if (!have_timgm()) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    base::testing::TempFolder folder("soundfont_source");
    const fs::path copy = folder.path / "font.sf2";
    const auto bytes = base::testing::read_file_bytes(kTimGM);
    ASSERT_TRUE(base::testing::write_file_bytes(copy, bytes));
    const auto font = load_soundfont(copy);
    ASSERT_TRUE(font) << font.error();
    ASSERT_TRUE(base::testing::write_file_bytes(copy, std::span(bytes).first(bytes.size() / 2)));

    const auto engine = start_on_simulated_device(*font);
    ASSERT_FALSE(engine);
    EXPECT_NE(engine.error().find("SoundFont file size mismatch"), std::string::npos) << engine.error();
}

// The engine plays A3 through the font's piano on the simulated device; numpy finds the pitch
// of what the device received by autocorrelation.
TEST(SoundFontSource, ANoteSoundsAtItsPitchOnTheSimulatedDevice) {
    if (!have_timgm()) GTEST_SKIP() << kTimGM << " is not installed (timgm6mb-soundfont)";
    const auto& python = testing::python_with_scipy();
    if (!python) GTEST_SKIP() << "python3 with numpy and scipy is not installed";
    const auto font = load_soundfont(kTimGM);
    ASSERT_TRUE(font) << font.error();
    auto capture = std::make_shared<OutputCapture>();
    auto engine = start_on_simulated_device(*font, capture);
    ASSERT_TRUE(engine) << engine.error();
    note_to_play = 57;  // A3, 220 Hz
    ASSERT_TRUE(push_command(**engine, cmd::SetSource{0, make_soundfont_source(**engine)}));

    // Wait for a second of sound after the note's start.
    std::vector<float> sound;
    for (int i = 0; i < 400 && sound.size() < 48000; ++i) {
        std::this_thread::sleep_for(10ms);
        auto captured = capture->lock();
        const auto first = std::find_if(captured->samples.begin(), captured->samples.end(),
                                        [](float s) { return std::abs(s) > 1e-4f; });
        sound.assign(first, captured->samples.end());
    }
    engine->reset();
    ASSERT_GE(sound.size(), 48000u) << "the note did not sound";
    sound.resize(48000);

    base::testing::TempFolder dir("soundfont_pitch");
    ASSERT_TRUE(testing::write_floats(dir.path / "note.f32", sound));
    const char* script = R"(
import numpy as np
x = np.fromfile('note.f32', dtype=np.float32).astype(np.float64)[4800:4800 + 16384]
x -= x.mean()
ac = np.correlate(x, x, mode='full')[len(x) - 1:]
lo, hi = int(48000 / 1000), int(48000 / 60)
lag = lo + int(np.argmax(ac[lo:hi]))
# Refine the peak with a parabola through its neighbours.
a, b, c = ac[lag - 1], ac[lag], ac[lag + 1]
lag = lag + 0.5 * (a - c) / (a - 2 * b + c)
pitch = 48000 / lag
print('pitch', pitch)
assert abs(pitch - 220.0) < 220.0 * 0.01, pitch
)";
    EXPECT_EQ(testing::run_python_script(*python, dir.path, script), 0);
}

}  // namespace
}  // namespace ortle::audio
