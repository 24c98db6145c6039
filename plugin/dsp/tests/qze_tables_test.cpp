// The engine tables: every entry against numpy's double-precision evaluation of its formula,
// within what single precision carries, golden files for the exact values, and the lookups'
// probes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"
#include "qze_tables.h"

namespace fs = std::filesystem;
namespace tables = qze_tables;
using qze_test::wide;

namespace {

// One engine table in a form that both the formula test and the golden-file test can loop over:
// the entries are widened to 64 bits, so signed and unsigned tables of two or four bytes take the
// same path. The name is also the key of the numpy results and the stem of the golden file, so
// renaming it breaks both matches.
struct Table {
    const char *name;
    std::vector<int64_t> values;
    int bytes;  // width of an entry in the golden file
};

// Copies the tables into vectors, so qze_test::tables() has to run before the first array is read.
// The names must equal the keys of `exact` in kFormulas, because the script loads each array by
// that key.
std::vector<Table> all_tables() {
    qze_test::tables();
    std::vector<int64_t> shapes;
    // This table is two-dimensional and is flattened row by row, shape 0 first, the order in which
    // the script concatenates its own rows. With 65 points for each of 32 shapes that makes 2080
    // entries; another order would compare one shape with another.
    for (const auto &row : tables::shapes) shapes.insert(shapes.end(), std::begin(row), std::end(row));
    return {
        {"sine", wide(std::span<const int16_t>(tables::sine)), 2},
        {"pitch", wide(std::span<const uint32_t>(tables::pitch_inc)), 4},
        {"cutoff", wide(std::span<const int32_t>(tables::cutoff)), 4},
        {"env_ticks", wide(std::span<const int32_t>(tables::env_ticks)), 4},
        {"env_coef", wide(std::span<const int32_t>(tables::env_coef)), 4},
        {"lfo_inc", wide(std::span<const uint32_t>(tables::lfo_inc)), 4},
        {"saturation", wide(std::span<const int16_t>(tables::saturation)), 2},
        {"shapes", shapes, 2},
        {"wavetables", wide(std::span<const int16_t>(tables::wavetables)), 2},
    };
}

// The formulas written out again in numpy, in double precision; for each table the largest
// distance of an entry from its exact value.
constexpr const char *kFormulas = R"PY(
pi = np.pi
i = np.arange(1025.0)
exact = {}
exact['sine'] = np.sin(2 * pi * i / 1024) * 32767
i = np.arange(193.0)
exact['pitch'] = 2.0 ** ((i / 16 + 51) / 12) * 440 / 44100 * 2.0 ** 32
i = np.arange(545.0)
f = np.minimum(440 * 2.0 ** ((i / 4 - 69) / 12), 21609)
exact['cutoff'] = np.tan(pi * f / 44100) * 65536
i = np.arange(257.0)
b = 60000.0 ** (i / 256) * 0.0005 * 44100 / 32
exact['env_ticks'] = np.where(b < 1, 1, b)
exact['env_coef'] = np.where(b < 1, np.exp(-6.9), np.exp(-6.9 / np.maximum(b, 1e-9))) * 2.0 ** 30
exact['lfo_inc'] = 2000.0 ** (i / 256) * 0.02 * 32 / 44100 * 2.0 ** 32
i = np.arange(1025.0)
exact['saturation'] = np.tanh((i - 512) / 128) * 32767

def frac(v):
    return v - np.floor(v)
def shape(s, x):
    c = [x, 1 - x, x ** 4, (np.exp(4 * (1 - x)) - 1) / 53.598148, 1 - (1 - x) ** 3, 1 - x ** 3,
         x * x * (3 - 2 * x), 1 - x * x * (3 - 2 * x), np.ones_like(x), np.where(x < 0.5, 1.0, 0.0),
         1 - np.abs(2 * x - 1), 0.5 - 0.5 * np.cos(2 * pi * x), (1 - frac(x)) ** 2, (1 - frac(2 * x)) ** 2,
         (1 - frac(3 * x)) ** 2, (1 - frac(4 * x)) ** 2, np.zeros_like(x), np.ones_like(x), np.sin(pi * x),
         0.5 + 0.5 * np.sin(2 * pi * x), 0.5 - 0.5 * np.cos(2 * pi * x), np.minimum(np.floor(4 * x), 3) / 3,
         1 - np.minimum(np.floor(4 * x), 3) / 3, np.where(x < 0.15, 1.0, 0.0), frac(2 * x), 1 - frac(2 * x),
         1 - np.abs(2 * frac(2 * x) - 1), 0.5 + 0.5 * np.sin(4 * pi * x), np.abs(np.sin(3 * pi * x)) * (1 - x),
         x ** 4, np.where(x < 0.75, 1.0, 0.0), np.where(x < 0.1, x / 0.1, np.exp(-8 * (x - 0.1)))]
    return c[s]
x = np.append(np.arange(64) / 64.0, 0.9999)
exact['shapes'] = np.concatenate([np.clip(shape(s, x), 0, 1) * 32767 for s in range(32)])

def wave(t, k, x):
    b = k / 7.0
    r = k + 1
    if t == 0:
        g = 3 * b
        m = int(min(np.floor(g), 2))
        a = g - m
        v = [np.sin(2 * pi * x), np.where(x < 0.25, 4 * x, np.where(x < 0.75, 2 - 4 * x, 4 * x - 4)),
             np.where(x < 0.5, 2 * x, 2 * x - 2), np.where(x < 0.5, 1.0, -1.0)]
        return (1 - a) * v[m] + a * v[m + 1]
    if t == 1:
        return np.where(x < 0.5 - 0.45 * b, 1.0, -1.0)
    if t == 2:
        return 2 * frac(r * x) - 1
    if t == 3:
        return np.sin(2 * pi * x * (14 * b + 2)) * (1 - x) ** 2
    if t == 4:
        c = [np.clip(6 * b - (n - 1), 0, 1) for n in range(1, 6)]
        return (np.sin(2 * pi * x) + c[0] * np.sin(4 * pi * x) / 1.3 + c[1] * np.sin(6 * pi * x) / 1.6 +
                c[2] * np.sin(8 * pi * x) / 1.9 + c[3] * np.sin(12 * pi * x) / 2.2 + c[4] * np.sin(16 * pi * x) / 2.5)
    if t == 5:
        return np.sin(pi / 2 * r * np.sin(2 * pi * x))
    if k == 0:
        return np.where(x < 0.47, 2 * x / 0.47 - 1, 1 - 2 * (x - 0.47) / 0.53)
    if k == 1:
        return np.where(x < 0.78, 2 * (1 - np.exp(-2.2 * x / 0.78)) / 0.8891969 - 1, 1 - 2 * (x - 0.78) / 0.22)
    if k == 2:
        return 1 - 2 * (1 - np.exp(-1.05 * x)) / 0.6500622
    if k == 3:
        return 2 * (1 - np.exp(-1.05 * x)) / 0.6500622 - 1
    d = [0.5, 0.3, 0.12, 0.06][k - 4]
    return np.where(x < d, 1 - 0.06 * x / d, -1 + 0.06 * (x - d) / (1 - d))

sizes = [256, 128, 64, 32, 16, 8, 8, 8]
frames = []
peaks = []
x = (np.arange(1024) + 0.5) / 1024
for n in range(56):
    spectrum = np.fft.rfft(wave(n // 8, n % 8, x))
    C = 2 / 1024 * spectrum.real[1:129]
    S = -2 / 1024 * spectrum.imag[1:129]
    levels = []
    for L, N in enumerate(sizes):
        H = 128 >> L
        h = np.arange(1, H + 1)[:, None]
        j = np.arange(N)[None, :]
        levels.append((C[:H, None] * np.cos(2 * pi * h * j / N) + S[:H, None] * np.sin(2 * pi * h * j / N)).sum(0))
    P = np.abs(levels[0]).max()
    if P < 1e-9:
        P = 1
    frames.append(np.concatenate([np.clip(y / P * 32000, -32767, 32767) for y in levels]))
exact['wavetables'] = np.concatenate(frames)

for name, want in exact.items():
    got = load(name).astype(np.float64)
    if got.shape != want.shape:
        print(name + '_shape_mismatch', 1)
        continue
    print(name, np.abs(got - want).max())
    print(name + '_beyond_float', (np.abs(got - want) - np.abs(want) * 2.0 ** -18).max())
)PY";

// The tables are built in single precision, which carries about seven digits: an entry may lie
// that far from the exact value, so entries near 2^31 may be a few hundred off, the small ones
// at most a unit; near the top of the cutoff table the tangent, close to its pole, multiplies
// the rounding of its argument some thousand times.
TEST(EngineTables, EveryEntryLiesWithinOneUnitAndSinglePrecisionOfTheExactFormula) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    std::map<std::string, std::vector<int64_t>> arrays;
    for (const Table &t : all_tables()) arrays[t.name] = t.values;
    const auto result = qze_test::numpy(kFormulas, arrays);
    ASSERT_TRUE(result.ran) << result.error;
    for (const Table &t : all_tables()) {
        // When the shapes differ, the script prints only a mismatch key for that table and neither
        // of the two distances read here. As an example of the allowance below, a sine entry of
        // 32767 may be off by 1 + 32767 / 2^18, about 1.125, while a pitch entry near 2^31 may be
        // off by 1 + 8192.
        const double distance = result.at(t.name);
        // The distance less 2^-18 of the exact value (64 steps of a float's last digit).
        EXPECT_LE(result.at(std::string(t.name) + "_beyond_float"), 1.0) << t.name << ", largest distance " << distance;
        RecordProperty(std::string("max_distance_") + t.name, std::to_string(distance));
        std::printf("%-11s largest distance from the exact value %.6f\n", t.name, distance);
    }
}

// The exact values, so that a change of compiler, library or formula shows. Each file holds
// the entries little-endian at the table's own width.
TEST(EngineTables, MatchTheirGoldenFiles) {
    // The mere presence of the variable counts, whatever its value. In that mode the test writes
    // the files from the tables just built and compares nothing.
    const bool update = std::getenv("QZE_UPDATE_GOLDEN") != nullptr;
    const fs::path folder = fs::path(TUNVALE_TEST_DATA) / "tables";
    for (const Table &t : all_tables()) {
        const fs::path path = folder / (std::string(t.name) + ".bin");
        if (update) {
            fs::create_directories(folder);
            std::ofstream out(path, std::ios::binary);
            // The low byte goes first, whatever the byte order of the machine. A two-byte entry of
            // -2 becomes FE FF, as the cast to unsigned keeps the two's complement pattern.
            for (int64_t v : t.values)
                for (int k = 0; k < t.bytes; ++k) out.put(static_cast<char>(static_cast<uint64_t>(v) >> (8 * k)));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // A missing file or a wrong size ends the whole test, so the tables after it go unchecked,
        // whereas a differing entry further down ends only its own table.
        ASSERT_TRUE(in) << "missing golden file " << path;
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The byte index in the loop below stays within the vector only because this size holds
        // exactly.
        ASSERT_EQ(bytes.size(), t.values.size() * static_cast<size_t>(t.bytes)) << path;
        for (size_t i = 0; i < t.values.size(); ++i) {
            uint64_t u = 0;
            for (int k = 0; k < t.bytes; ++k) u |= uint64_t{bytes[i * t.bytes + k]} << (8 * k);
            // Sign-extend from the entry's width; unsigned tables stay below 2^31.
            const int shift = 64 - 8 * t.bytes;
            // Moving the entry to the top of 64 bits and back copies its sign bit down: FE FF
            // reads as u = 0xFFFE, the shift is 48, and the result is -2.
            const int64_t golden = static_cast<int64_t>(u << shift) >> shift;
            if (golden != t.values[i]) {
                // Reports the first differing entry and leaves the table, so that a changed
                // formula gives one message for each table instead of thousands.
                ADD_FAILURE() << t.name << "[" << i << "] is " << t.values[i] << ", golden " << golden;
                break;
            }
        }
    }
}

// The first 256 entries of a frame are its most detailed level, and the reference formula scales
// all levels of a frame by the peak of that one. The smaller levels behind it may therefore peak
// elsewhere and are left out here. The tolerance of 1 covers rounding.
TEST(EngineTables, WavetableFramesPeakAt32000) {
    qze_test::tables();
    for (int n = 0; n < tables::kFrameCount; ++n) {
        const int16_t *frame = tables::wavetables + n * tables::kFrameSize;
        int peak = 0;
        for (int j = 0; j < 256; ++j) peak = std::max(peak, std::abs(static_cast<int>(frame[j])));
        EXPECT_NEAR(peak, 32000, 1) << "table " << n / 8 << " frame " << n % 8;
    }
}

TEST(EngineTables, LookupProbes) {
    qze_test::tables();
    const double a440 = 440.0 / 44100 * 4294967296.0;
    // Pitch counts 256 units to a semitone, so 17664 = 69 * 256 is A440 and the expected step is
    // about 42852281. The octave of 3072 used further down is 12 * 256.
    EXPECT_NEAR(static_cast<double>(qze_pitch_to_inc(17664)), a440, 2.0);
    // Pitches beyond either end must give the step of the end itself: -12288 is -48 semitones and
    // 34560 is 135.
    EXPECT_EQ(qze_pitch_to_inc(-20000), qze_pitch_to_inc(-12288));
    EXPECT_EQ(qze_pitch_to_inc(40000), qze_pitch_to_inc(34560));
    // An octave apart is a factor of two.
    EXPECT_NEAR(static_cast<double>(qze_pitch_to_inc(17664 + 3072)), 2 * a440, 4.0);
    EXPECT_NEAR(static_cast<double>(qze_pitch_to_inc(17664 - 3072)), a440 / 2, 2.0);

    // Walks through every pitch the table covers, so a dip between two entries shows as well as
    // one at an entry. Equal neighbours are allowed: the lowest entry is about 38 and the next, a
    // quarter semitone up, is less than one larger, so many pitches share a value.
    int32_t previous = qze_cutoff_coef(0);
    for (int32_t p = 1; p <= 34815; ++p) {
        const int32_t c = qze_cutoff_coef(p);
        ASSERT_GE(c, previous) << "pitch " << p;
        previous = c;
    }
    // Entries lie 64 pitch units apart, so 34815 is 63/64 of the way from entry 543 to entry 544,
    // the last one. From 34816 on the result must stay at that value.
    EXPECT_EQ(qze_cutoff_coef(34816), qze_cutoff_coef(34815));
    EXPECT_EQ(qze_cutoff_coef(1 << 20), qze_cutoff_coef(34815));
    EXPECT_EQ(qze_cutoff_coef(-5), qze_cutoff_coef(0));

    // The formula gives 0.0005 * 44100 / 32 = 0.69 ticks at entry 0, which is raised to 1, so a
    // time never comes out as zero ticks, even for negative input.
    EXPECT_EQ(qze_env_ticks(0), 1);
    EXPECT_EQ(qze_env_ticks(-100), 1);
    const int32_t t255 = tables::env_ticks[255];
    const int32_t t256 = tables::env_ticks[256];
    // 32767 = 255 * 128 + 127, which is 127/128 of the way between the last two entries. This
    // expectation is taken from the table itself; the next one checks the result against a number
    // from the formula, where the last entry is 41343.75.
    EXPECT_EQ(qze_env_ticks(32767), t255 + ((127 * (t256 - t255)) >> 7));
    EXPECT_NEAR(qze_env_ticks(32767), 41330, 30);
    EXPECT_EQ(qze_env_ticks(40000), qze_env_ticks(32767));

    EXPECT_EQ(qze_tanh(0), 0);
    // An argument of 1 is 32768 and entries lie 256 apart, so 131072 is argument 4, the last
    // entry: tanh(4) * 32767 = 32745.02. Larger inputs hold that value instead of reaching 32767.
    EXPECT_EQ(qze_tanh(131072), 32745);
    EXPECT_EQ(qze_tanh(1 << 30), 32745);
    EXPECT_EQ(qze_tanh(-131073), -32745);
    EXPECT_EQ(qze_tanh(-(1 << 30)), -32745);
    // Entry 640 is 512 + 32768 / 256, with entry 512 standing for argument 0.
    EXPECT_EQ(qze_tanh(32768), tables::saturation[640]);
    // Halfway between two entries.
    EXPECT_EQ(qze_tanh(128), (tables::saturation[512] + tables::saturation[513]) / 2);
}

TEST(EngineTables, AreBuiltOnceAndStayAsTheyAre) {
    qze_test::tables();
    EXPECT_NE(qze_tables_complete(), 0);
    // The copies must be taken before the build functions are called again; a comparison of the
    // arrays with themselves would always pass.
    std::vector<int16_t> before(std::begin(tables::wavetables), std::end(tables::wavetables));
    std::vector<int16_t> sine(std::begin(tables::sine), std::end(tables::sine));
    EXPECT_NE(qze_tables_ready(), 0);
    // Returns 1 when no frame is left to build, the value on which step-wise callers end their
    // loop.
    EXPECT_EQ(qze_tables_build_frame(), 1);
    qze_tables_build_small();
    EXPECT_TRUE(std::equal(before.begin(), before.end(), tables::wavetables));
    EXPECT_TRUE(std::equal(sine.begin(), sine.end(), tables::sine));
}

}  // namespace
