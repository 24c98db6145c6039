// Voice filters: coefficients at the range ends, and each type's corner and resonance measured by
// numpy from its impulse response.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qze.h"
#include "qze_support.hpp"

using qze_test::Engine;

namespace {

constexpr int32_t kCorner = 84 * 256;  // note 84, 1046.5 Hz

enum Kind { kSvf, kLp4, kLadder, kAcid };

struct Case {
    const char *name;
    Kind kind;
    uint8_t mode;
    int32_t res;
};

// A filter's response to a quiet noise, and what numpy needs for the transfer function of the
// same structure: kind, mode, then g and k of each stage (or G, G4, G_fb and k of a ladder) as
// the integers the set-up computed.
struct Measured {
    std::vector<int64_t> input;
    std::vector<int64_t> output;
    std::vector<int64_t> params;
};

constexpr int kNoise = 1 << 18;

Measured measure(const Case &c) {
    qze_svf_coef_t a{};
    qze_svf_coef_t b{};
    qze_svf_t sa{};
    qze_svf_t sb{};
    qze_ladder_coef_t lc{};
    qze_ladder_t ls{};
    const int64_t g = qze_cutoff_coef(kCorner);
    Measured m;
    // Loud enough to stand well above the integer steps, quiet enough that the ladders' input
    // saturation stays linear and the resonant states stay inside their clamps.
    int32_t level = c.res > 20000 ? 2048 : 8192;
    if (c.kind == kSvf) {
        qze_voice_svf_setup(&a, c.mode, kCorner, c.res);
        m.params = {c.kind, c.mode, g, a.k, g, 0};
    } else if (c.kind == kLp4) {
        qze_voice_svf_setup(&a, QZE_FILTER_LP2, kCorner, 9000);
        qze_voice_svf_setup(&b, QZE_FILTER_LP2, kCorner, c.res);
        m.params = {c.kind, QZE_FILTER_LP2, g, a.k, g, b.k};
    } else {
        level = c.res > 0 ? 1024 : 2048;
        if (c.kind == kLadder)
            qze_voice_ladder_setup(&lc, kCorner, c.res);
        else
            qze_voice_acid_setup(&lc, kCorner, c.res);
        m.params = {c.kind, 0, lc.g, lc.g4, lc.g_fb, lc.k};
    }
    uint32_t rng = 0x2545F491u;
    for (int i = 0; i < kNoise; ++i) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        const int32_t x = static_cast<int32_t>(rng % (2u * level + 1)) - level;
        int32_t v = 0;
        switch (c.kind) {
            case kSvf: v = qze_voice_svf(&sa, &a, x); break;
            case kLp4: v = qze_voice_svf(&sb, &b, qze_voice_svf(&sa, &a, x)); break;
            default: v = qze_voice_ladder(&ls, &lc, x); break;
        }
        m.input.push_back(x);
        m.output.push_back(v);
    }
    return m;
}

// Each measured response (averaged cross-spectrum over input spectrum) against the transfer
// function of its structure: the state-variable filter's low-pass g^2 (1 + z^-1)^2 / D with its
// band, high and notch outputs; the ladder's four zero-delay one-poles
// G (1 + z^-1) / (1 - (1 - 2G) z^-1), its feedback taken one frame late (through a one-pole
// high-pass for the acid variant, whose input gain is 1.5), and its make-up gain 1 + k/4.
constexpr const char *kMeasure = R"PY(
import glob
fc = 440 * 2 ** ((84 - 69) / 12)
seg = 1 << 14
w = np.linspace(0, np.pi, seg // 2 + 1)
z = np.exp(-1j * w)
freq = w / np.pi * 22050
def one_pole(G):
    return G * (1 + z) / (1 - (1 - 2 * G) * z)
def svf(mode, g, k):
    D = (1 + g * k + g * g) + (2 * g * g - 2) * z + (1 - g * k + g * g) * z * z
    low = g * g * (1 + z) ** 2 / D
    band = g * (1 - z * z) / D
    if mode == 3:
        return band
    if mode == 4:
        return 1 - low - k * band
    if mode == 5:
        return 1 - k * band
    return low
for f in sorted(glob.glob('x_*.i64')):
    name = f[2:-4]
    x = load('x_' + name).astype(float)
    y = load('y_' + name).astype(float)
    kind, mode, p1, p2, p3, p4 = load('p_' + name)
    win = np.hanning(seg)
    sxy = 0
    sxx = 0
    for start in range(seg, len(x) - seg + 1, seg // 2):
        X = np.fft.rfft(x[start:start + seg] * win)
        Y = np.fft.rfft(y[start:start + seg] * win)
        sxy = sxy + np.conj(X) * Y
        sxx = sxx + np.abs(X) ** 2
    h = np.abs(sxy / sxx)
    if kind == 0:
        t = svf(mode, p1 / 65536, p2 / 65536)
    elif kind == 1:
        t = svf(1, p1 / 65536, p2 / 65536) * svf(1, p3 / 65536, p4 / 65536)
    else:
        G, G4, Gfb, k = p1 / 2 ** 30, p2 / 2 ** 30, p3 / 2 ** 30, p4 / 32768
        H = one_pole(G) ** 3 * one_pole(G4)
        fb = 1 - one_pole(Gfb) if kind == 3 else 1
        t = (1.5 if kind == 3 else 1) * H / (1 + k * z * fb * H) * (1 + k / 4)
    t = np.abs(t)
    band = (freq > 30) & (freq < 16000) & (t > t.max() * 0.1)
    print(name + '_deviation_db', np.abs(20 * np.log10(h[band] / t[band])).max())
    print(name + '_corner', np.interp(fc, freq, h))
    k = int(h[freq > 20].argmax()) + int((freq <= 20).sum())
    print(name + '_peak', h[k])
    print(name + '_peak_hz', freq[k] / fc)
)PY";

TEST(VoiceFilter, ResponsesFollowTheirTransferFunctions) {
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy is not installed";
    qze_test::tables();
    struct Expect {
        Case c;
        double corner;  // gain at the corner frequency, 0 to skip
        double peak;    // largest gain, 0 to skip
        double peak_hz; // its frequency over the corner's, 0 to skip
    };
    // Damping k: 2.0 at resonance 0, 1315/65536 at full; the low-, band- and high-pass gains at
    // the corner are 1/k, the notch's 0. The ladders' resonance peaks sit below the corner
    // because their feedback is a frame late.
    const double k9000 = (131072 - ((9000 * int64_t{129761}) >> 15)) / 65536.0;
    const double k24000 = (131072 - ((24000 * int64_t{129761}) >> 15)) / 65536.0;
    const Expect cases[] = {
        {{"lp2", kSvf, QZE_FILTER_LP2, 0}, 0.5, 1.0, 0},
        {{"lp2_res", kSvf, QZE_FILTER_LP2, 32767}, 65536.0 / 1315, 65536.0 / 1315, 1.0},
        {{"hp", kSvf, QZE_FILTER_HP, 0}, 0.5, 1.0, 0},
        {{"bp", kSvf, QZE_FILTER_BP, 0}, 0.5, 0.5, 1.0},
        {{"bp_res", kSvf, QZE_FILTER_BP, 24000}, 1 / k24000, 1 / k24000, 1.0},
        {{"notch", kSvf, QZE_FILTER_NOTCH, 0}, 0.0, 1.0, 0},
        {{"lp4", kLp4, QZE_FILTER_LP2, 0}, 0.5 / k9000, 1.0, 0},
        {{"ladder", kLadder, 0, 0}, 0.25, 1.0, 0},
        {{"ladder_res", kLadder, 0, 20000}, 0, 0, 0},
        {{"acid", kAcid, 0, 0}, 1.5 * std::pow(0.5, 1.5) / std::sqrt(1 + 1.0 / 64), 0, 0},
        {{"acid_res", kAcid, 0, 20000}, 0, 0, 0},
    };
    std::map<std::string, std::vector<int64_t>> arrays;
    for (const Expect &e : cases) {
        Measured m = measure(e.c);
        arrays[std::string("x_") + e.c.name] = m.input;
        arrays[std::string("y_") + e.c.name] = m.output;
        arrays[std::string("p_") + e.c.name] = m.params;
    }
    const auto m = qze_test::numpy(kMeasure, arrays);
    ASSERT_TRUE(m.ran) << m.error;
    for (const Expect &e : cases) {
        const std::string n = e.c.name;
        std::printf("%-10s corner gain %8.4f, peak %8.4f at %.4f of the corner, %.3f dB from the transfer function\n",
                    e.c.name, m.at(n + "_corner"), m.at(n + "_peak"), m.at(n + "_peak_hz"), m.at(n + "_deviation_db"));
        EXPECT_LT(m.at(n + "_deviation_db"), 0.5) << n;
        if (e.corner > 0 || n == "notch") {
            EXPECT_NEAR(m.at(n + "_corner"), e.corner, 0.03 * std::max(e.corner, 0.2)) << n;
        }
        if (e.peak > 0) {
            EXPECT_NEAR(m.at(n + "_peak"), e.peak, 0.05 * e.peak) << n;
        }
        if (e.peak_hz > 0) {
            EXPECT_NEAR(m.at(n + "_peak_hz"), e.peak_hz, 0.02) << n;
        }
    }
}

TEST(VoiceFilter, SvfDampingAtTheEndsOfTheRange) {
    qze_test::tables();
    struct Case {
        int32_t res;
        int32_t k;
    };
    for (const Case c : {Case{0, 131072}, Case{-100, 131072}, Case{32767, 1315}, Case{99999, 1315}, Case{9000, 131072 - ((9000 * 129761) >> 15)}}) {
        qze_svf_coef_t coef{};
        qze_voice_svf_setup(&coef, QZE_FILTER_LP2, kCorner, c.res);
        EXPECT_EQ(coef.k, c.k) << c.res;
    }
    qze_ladder_coef_t l{};
    qze_voice_ladder_setup(&l, kCorner, 32767);
    EXPECT_EQ(l.k, 137621);
    EXPECT_EQ(l.acid, 0);
    qze_voice_acid_setup(&l, kCorner, 32767);
    EXPECT_EQ(l.k, (32767 * int64_t{117965}) >> 15);
    EXPECT_EQ(l.acid, 1);
    qze_ladder_coef_t low{};
    qze_ladder_coef_t high{};
    qze_voice_ladder_setup(&low, -5000, 0);
    qze_voice_ladder_setup(&high, 0, 0);
    EXPECT_EQ(low.g, high.g);
    qze_voice_ladder_setup(&low, 34815, 0);
    qze_voice_ladder_setup(&high, 90000, 0);
    EXPECT_EQ(low.g, high.g);
}

// Full resonance and an overdriven input: the ladders sing but stay within their clamps.
TEST(VoiceFilter, SelfOscillationStaysBounded) {
    qze_test::tables();
    for (bool acid : {false, true}) {
        qze_ladder_coef_t c{};
        if (acid)
            qze_voice_acid_setup(&c, kCorner, 32767);
        else
            qze_voice_ladder_setup(&c, kCorner, 32767);
        qze_ladder_t s{};
        int32_t largest = 0;
        int32_t late = 0;
        for (int i = 0; i < 44100; ++i) {
            const int32_t x = i < 2000 ? ((i / 20) % 2 ? 200000 : -200000) : 0;
            const int32_t y = qze_voice_ladder(&s, &c, x);
            largest = std::max(largest, std::abs(y));
            if (i > 40000) late = std::max(late, std::abs(y));
            for (int32_t v : {s.s1, s.s2, s.s3, s.s4, s.fb}) ASSERT_LE(std::abs(v), 131072);
        }
        EXPECT_LE(largest, 131072 + (131072 * int64_t{137621} >> 17)) << acid;
        // The plain ladder sings on at full resonance; the acid one's high-passed feedback lets it
        // die away at this corner.
        if (!acid) {
            EXPECT_GT(late, 1000);
        }
    }
}

TEST(VoiceFilter, TypeOffPassesTheOscillatorsThrough) {
    qze_patch_t off = qze_test::plain_patch();
    off.env[3].attack = 0;
    qze_patch_t lp = off;
    lp.filt[0].type = QZE_FILTER_LP2;
    lp.filt[0].cutoff = 32767;
    Engine a;
    Engine b;
    a.patch(off);
    b.patch(lp);
    qze_note_on(a.get(), 60, 100);
    qze_note_on(b.get(), 60, 100);
    const auto x = a.render(8);
    const auto y = b.render(8);
    EXPECT_NE(x, y);
    // Filter 2 off with the serial amount at 0 carries nothing: filter 1 alone is heard.
    int64_t energy = 0;
    for (int32_t v : x) energy += int64_t{v} * v;
    EXPECT_GT(energy, 0);
}

TEST(VoiceFilter, DriveSaturatesTheInput) {
    Engine e;
    qze_patch_t p = qze_test::plain_patch();
    p.filt[0].type = QZE_FILTER_LP2;
    p.filt[0].cutoff = 32767;
    p.filt[0].drive = 32767;
    p.osc[0].amp = 32767;
    p.env[3].attack = 0;
    e.patch(p);
    qze_note_on(e.get(), 60, 127);
    e.render(4);
    const auto x = e.render(16);
    int32_t peak = 0;
    for (int32_t v : x) peak = std::max(peak, std::abs(v));
    // tanh holds the filter input under 32745 whatever the oscillator level times eight.
    EXPECT_LT(peak, 32745);
    EXPECT_GT(peak, 20000);
}

}  // namespace
