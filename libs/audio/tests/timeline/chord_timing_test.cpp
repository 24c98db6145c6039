// The chord-timing converters: song spaces to the seconds playback first reaches them, checked
// against mido's tick2second over the song's MIDI export, and seconds passed through unchanged.
#include "ortle/audio/timeline/chord_timing.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ortle/core/midi/midi_writer.hpp"
#include "ortle/core/song/render.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

using core::EffectKind;
using core::kBarCloseRepeat;
using core::testing::SongBuilder;

// Four bars of 16 spaces at 120 BPM; bars 0 and 1 play twice; 60 BPM from space 48 (bar 3).
core::Song repeated_song() {
    SongBuilder b;
    b.bars(4, 16).bar_marks(1, kBarCloseRepeat, 1).guitar().tempo(120).fret(0, 0, 0, 3).effect(0, 48, EffectKind::Tempo, 60);
    return b.build();
}

// Seconds at played ticks (960 a quarter) from the MIDI file's tempo changes, summed with
// mido.tick2second segment by segment.
constexpr const char* kMidoSeconds = R"(import sys, mido
m = mido.MidiFile(sys.argv[1])
tempos = []
for track in m.tracks:
    t = 0
    for msg in track:
        t += msg.time
        if msg.type == 'set_tempo':
            tempos.append((t, msg.tempo))
tempos.sort()
if not tempos or tempos[0][0] > 0:
    tempos.insert(0, (0, 500000))
for a in sys.argv[2:]:
    p = float(a) * m.ticks_per_beat / 960.0
    s = 0.0
    for i, (t, tempo) in enumerate(tempos):
        if p <= t:
            break
        end = tempos[i + 1][0] if i + 1 < len(tempos) else float('inf')
        s += mido.tick2second(min(p, end) - t, m.ticks_per_beat, tempo)
    print(repr(s))
)";

TEST(ChordTiming, SpacesToTheFirstPlayedSecondsAgreeWithMido) {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "no python3 with mido";
    const core::Song song = repeated_song();
    const TimelinePair pair = build_timeline(1, song);
    base::testing::TempFolder dir("chord-timing");
    const auto midi = dir.path / "song.mid";
    const auto script = dir.path / "seconds.py";
    {
        const std::vector<std::uint8_t> bytes = core::write_midi_file(core::render_song_events(song, {}));
        std::ofstream(midi, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::ofstream(script) << kMidoSeconds;
    }
    struct Case {
        double spaces;
        double played_ticks;  // where playback first reaches it
    };
    const Case cases[] = {
        {4, 960},                   // inside the repeat: its first pass
        {20.5, 20.5 * 240},         // a fraction, still the first pass
        {40, (40 + 32) * 240},      // after the repeat
        {56, (56 + 32) * 240},      // after the tempo change
        {100, 100 * 240},           // never reached: the ticks taken as played
    };
    std::vector<std::filesystem::path> arguments{script, midi};
    for (const Case& c : cases) arguments.emplace_back(std::to_string(c.played_ticks));
    const auto output = base::testing::program_output(*python, arguments);
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    for (const Case& c : cases) {
        double expected = 0;
        ASSERT_TRUE(lines >> expected) << *output;
        EXPECT_NEAR(space_to_played_seconds(pair.main, c.spaces), expected, 1e-9) << c.spaces;
    }
    EXPECT_DOUBLE_EQ(space_to_played_seconds(pair.main, 56), 12.0);
}

TEST(ChordTiming, SecondsUnchangedBitForBit) {
    for (const double s : {1.25, -0.0, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(seconds_unchanged(s)), std::bit_cast<std::uint64_t>(s)) << s;
}

}  // namespace
}  // namespace ortle::audio
