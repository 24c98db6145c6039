// The built-in instruments: `builtin_instruments` answers exactly what python's json writes for
// the five tables (single-precision values widened to double, every object's keys sorted as a
// value tree writes them), and the tapes the build rendered beside the programs all pass
// `flac -t` and load as the four tape instruments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/instruments/instrument_commands.hpp"
#include "ortle/sampler/builtin/builtin_instruments.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"

namespace ortle::desktop::builtin_instruments_test {
namespace {

namespace bt = ortle::base::testing;
namespace fs = std::filesystem;

// The tables as they are written down for the instruments, widened through numpy's float32.
constexpr const char* kExpected = R"(
import json, sys
import numpy as np
def row(i, label, lo, hi, default, unit):
    w = lambda v: float(np.float32(v))
    return {"id": i, "label": label, "min": w(lo), "max": w(hi), "default": w(default), "unit": unit}
epiano = [row("bark", "Bark", 0, 1, 0.45, "%"), row("bell", "Bell", 0, 1, 0.5, "%"),
          row("decay", "Decay", 0.2, 2, 1, "x"), row("release", "Release", 10, 2000, 110, "ms"),
          row("velocity", "Velocity", 0, 1, 0.8, "%"), row("tremRate", "Tremolo rate", 0.5, 10, 4.5, "Hz"),
          row("tremDepth", "Tremolo depth", 0, 1, 0, "%"), row("stereo", "Stereo pan", 0, 1, 1, "toggle"),
          row("drive", "Drive", 0, 1, 0.15, "%"), row("volume", "Volume", -24, 6, 0, "dB")]
tape = [row("wow", "Wow and flutter", 0, 1, 0.35, "%"), row("tone", "Tone", 1500, 16000, 6500, "Hz"),
        row("hiss", "Tape hiss", 0, 1, 0.25, "%"), row("drive", "Tape drive", 0, 1, 0.25, "%"),
        row("attack", "Pad attack", 5, 300, 35, "ms"), row("release", "Release", 10, 1500, 90, "ms"),
        row("velocity", "Velocity", 0, 1, 0, "%"), row("volume", "Volume", -24, 6, 0, "dB")]
entries = [{"kind": "epiano", "name": "Electric Piano", "params": epiano}]
for kind, name in [("tape-strings", "Tape Strings"), ("tape-cello", "Tape Cello"), ("tape-flute", "Tape Flute"),
                   ("tape-brass", "Tape Brass")]:
    entries.append({"kind": kind, "name": name, "params": tape})
sys.stdout.write(json.dumps(entries, separators=(",", ":"), sort_keys=True))
)";

// Compares the instrument tables with an independent rendering by python, then checks that
// rendered tape files are complete, decodable and audible. The first test makes its plain text
// checks before it looks for python, so they still run where numpy is missing. The second walks
// one folder per tape instrument, comparing file names, decoding the files with flac and playing
// one note through the built sampler.
TEST(BuiltinInstrumentsCommand, AnswersTheFiveTablesWidenedToDouble) {
    testing::TestProgram program;
    const Outcome outcome = program.call("builtin_instruments");
    ASSERT_TRUE(outcome.ok) << outcome.json;
    // 0.45 has no exact single-precision form; its nearest float widened to double prints as
    // 0.44999998807907104. Writing 0.45 here would mean the value never passed through a float.
    EXPECT_NE(outcome.json.find("\"default\":0.44999998807907104"), std::string::npos);
    // Whole numbers keep their fraction, as python writes floats.
    EXPECT_NE(outcome.json.find("\"max\":2000.0"), std::string::npos);
    // With the keys sorted, "default" leads each parameter object, ahead of "id" and "label".
    EXPECT_EQ(outcome.json.rfind("[{\"kind\":\"epiano\",\"name\":\"Electric Piano\",\"params\":[{\"default\":", 0), 0u)
        << outcome.json.substr(0, 120);
    const auto python = bt::python_with_modules("numpy");
    if (!python) GTEST_SKIP() << "python3 with numpy is missing";
    const auto expected = bt::program_output(*python, {"-c", kExpected});
    ASSERT_TRUE(expected);
    // Compares the whole text, so key order, separators and the digits of each number must all
    // agree.
    EXPECT_EQ(outcome.json, *expected);
}

TEST(BuiltinInstrumentsCommand, TheRenderedTapesPassFlacAndLoad) {
    const auto flac = bt::find_program("flac");
    const auto assets = sampler::builtin_asset_folder();
    // The order of the tests matters: assets is dereferenced only once it is known to hold a
    // folder.
    if (!flac || !assets || !fs::is_directory(*assets / "tape")) GTEST_SKIP() << "flac or the rendered tapes are missing";
    struct Set {
        const char* kind;
        const char* folder;
        int low, high;
    };
    // The last two numbers are the lowest and highest recorded key. Keys are three semitones
    // apart, so brass from 40 to 82 means 15 files.
    for (const Set s : {Set{"tape-strings", "strings", 36, 96}, Set{"tape-cello", "cello", 36, 81},
                        Set{"tape-flute", "flute", 60, 96}, Set{"tape-brass", "brass", 40, 82}}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(*assets / "tape" / s.folder)) files.push_back(entry.path());
        // A directory is listed in no particular order. Both lists are sorted as paths, so a
        // missing file and a stray one each make them differ.
        std::sort(files.begin(), files.end());
        std::vector<fs::path> expected;
        for (int note = s.low; note <= s.high; note += 3) expected.push_back(*assets / "tape" / s.folder / (std::to_string(note) + ".flac"));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files, expected) << s.folder;
        // One flac run tests the whole folder: -t decodes without writing, -s keeps it quiet, and
        // one bad file is enough for a non-zero exit.
        std::vector<fs::path> arguments = {"-t", "-s"};
        arguments.insert(arguments.end(), files.begin(), files.end());
        EXPECT_EQ(bt::run_program(*flac, arguments), 0) << s.folder;

        // The note struck below is an octave above the lowest key. Twelve is a multiple of three,
        // so that key has a recording of its own, such as 48.flac for the strings.
        auto made = sampler::make_builtin_instrument(s.kind, {}, 48000);
        ASSERT_TRUE(made) << made.error();
        (*made)->handle_midi(0, 0x90, static_cast<std::uint8_t>(s.low + 12), 110);
        // 4800 frames are 0.1 s at 48000, so five blocks cover half a second, well past the 35 ms
        // default attack.
        std::vector<float> left(4800), right(4800);
        float loudest = 0;
        for (int block = 0; block < 5; ++block) {
            (*made)->render(left, right);
            for (const float v : left) loudest = std::max(loudest, std::abs(v));
        }
        EXPECT_GT(loudest, 0.01f) << s.kind;
    }
}

}  // namespace
}  // namespace ortle::desktop::builtin_instruments_test
