/*
 * Verifies the level curves of the equaliser, amplifier and boost in three ways: against an
 * external frequency-response script, against values each design must show, and on edge cases. The
 * *_cases functions set up a processor, read back its coefficients and collect them with the
 * frequencies, the curve in dB and, where wanted, a measured impulse response. The freqz test
 * writes each case to files named after the case and rate, lists them in cases.txt and hands the
 * folder to the script. The other two tests need no Python.
 */
#include "ortle/audio/dsp/response_curve.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "dsp_oracles.hpp"
#include "ortle/audio/dsp/amp.hpp"
#include "ortle/audio/dsp/boost.hpp"
#include "ortle/audio/dsp/equaliser.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

namespace fs = std::filesystem;
using base::testing::TempFolder;

constexpr std::array<std::uint32_t, 3> kRates = {44100, 48000, 96000};

// Log-spaced frequencies from 20 Hz to just under half the rate, plus the given ones.
std::vector<float> frequency_grid(float rate, std::initializer_list<float> extra = {}) {
    // Yields 401 points with a constant ratio between neighbours: at 44.1 kHz the first is 20 Hz,
    // the middle one about 664 Hz and the last about 22046 Hz. The extra frequencies go at the
    // end, so the list is not sorted; curves have to keep this order.
    std::vector<float> f;
    const double top = 0.4999 * rate;
    for (int i = 0; i <= 400; ++i) f.push_back(static_cast<float>(20.0 * std::pow(top / 20.0, i / 400.0)));
    f.insert(f.end(), extra.begin(), extra.end());
    return f;
}

// Sections run in series, so their gains multiply and their levels in dB add. An empty list gives
// 0 dB.
double level_of(std::span<const Biquad> sections, float freq, float rate) {
    double sum = 0.0;
    for (const Biquad& c : sections) sum += biquad_level_db(c, response_angle(freq, rate));
    return sum;
}

// One filter handed to the freqz check.
struct FilterCase {
    std::string name;
    std::uint32_t rate;
    // Filters in series, whose combined response the curve has to match.
    std::vector<Biquad> sections;
    std::vector<float> frequencies;
    // Levels in dB, one for each entry of frequencies and in the same order.
    std::vector<float> curve;
    std::vector<float> impulse;  // empty when the processing is not checked
};

// The impulse response of a processor, scaled back by the impulse's height.
template <class Fx>
std::vector<float> impulse_response(Fx& fx, float height, std::size_t length = 65536) {
    // The length must be a multiple of 64, since each block below takes a full 64 frames; any
    // other length would run past the end of the buffers.
    std::vector<float> left(length, 0.0f), right(length, 0.0f);
    left[0] = right[0] = height;
    for (std::size_t at = 0; at < length; at += 64) {
        fx.process(std::span(left).subspan(at, 64), std::span(right).subspan(at, 64));
    }
    // Both channels get the same input and must come out identical, which is why returning the
    // left one is enough.
    EXPECT_EQ(left, right);
    // Scaling back gives the response to a unit impulse only while the processor behaves linearly
    // at this height.
    for (float& x : left) x /= height;
    return left;
}

// Builds one case per row of the table with a single band switched on, then one with the bands
// combined. The coefficients, the curve and the impulse response come from the same equaliser, so
// the script can hold them against each other.
std::vector<FilterCase> equaliser_cases(std::uint32_t rate) {
    struct Band {
        const char* name;
        float type, freq, gain, q;
        // Whether the processing is checked too: a 20 Hz high-pass has its poles so close to
        // z = 1 that single-precision rounding outweighs 0.05 dB near its corner at 96 kHz.
        bool impulse = true;
    };
    // The type numbers are those of the b3type parameter: 0 high-pass, 1 low shelf, 2 peak or dip
    // depending on the gain's sign, 3 notch, 4 high shelf, 5 low-pass.
    const std::vector<Band> bands = {
        {"high_pass", 0, 200, 0, 0.7071f}, {"high_pass_low", 0, 20, 0, 0.5f, false},   {"low_shelf", 1, 300, 9, 0.71f},
        {"peak", 2, 1000, 12, 2},          {"dip", 2, 3000, -9, 4},            {"notch", 3, 1000, 0, 1},
        {"high_shelf", 4, 5000, -6, 0.71f}, {"low_pass", 5, 2000, 0, 0.7071f}, {"resonant", 5, 8000, 0, 18},
        {"peak_above_limit", 2, 20000, 6, 1},
    };
    std::vector<FilterCase> cases;
    for (const Band& b : bands) {
        ParametricEq eq(rate);
        // Each switch is set explicitly, so the case does not depend on which bands a new
        // equaliser has on.
        for (int n = 1; n <= 8; ++n) set_param_by_name(eq, "b" + std::to_string(n) + "on", n == 3 ? 1.0f : 0.0f);
        set_param_by_name(eq, "b3type", b.type);
        set_param_by_name(eq, "b3freq", b.freq);
        set_param_by_name(eq, "b3gain", b.gain);
        set_param_by_name(eq, "b3q", b.q);
        // Parameter names count bands from 1 and band_coefficients from 0, so index 2 is the band
        // called b3. Its own frequency joins the grid, as the log-spaced points may miss the
        // centre of a narrow peak or notch.
        FilterCase c{std::string("eq_") + b.name, rate, {eq.band_coefficients(2)}, frequency_grid(static_cast<float>(rate), {b.freq})};
        c.curve = eq.eq_response_points(c.frequencies);
        if (b.impulse) c.impulse = impulse_response(eq, 1.0f);
        cases.push_back(std::move(c));
    }
    // Every band at once, output gain included in the curve.
    ParametricEq eq(rate);
    // Parameters left out here keep the values of a new equaliser.
    const std::vector<std::pair<std::string, float>> params = {
        {"b1on", 1}, {"b1freq", 60}, {"b2gain", -4}, {"b3gain", 6}, {"b4gain", -8}, {"b4q", 3},
        {"b5gain", 5}, {"b6gain", 2}, {"b7gain", 7}, {"b8on", 1}, {"b8freq", 12000},
    };
    for (const auto& [name, value] : params) set_param_by_name(eq, name, value);
    FilterCase all{"eq_all_bands", rate, {}, frequency_grid(static_cast<float>(rate))};
    for (std::size_t b = 0; b < 8; ++b) all.sections.push_back(eq.band_coefficients(b));
    all.curve = eq.eq_response_points(all.frequencies);
    all.impulse = impulse_response(eq, 1.0f);
    cases.push_back(std::move(all));
    return cases;
}

// Covers the tone stack at its defaults and with its controls moved, the three cabinets and the
// fixed stage filters. The impulse stays empty in all of these, so only coefficients and curves
// are handed on.
std::vector<FilterCase> amp_cases(std::uint32_t rate) {
    std::vector<FilterCase> cases;
    Amp plain(rate);
    Amp shaped(rate);
    for (const auto& [name, value] : {std::pair{"bass", -7.0f}, {"mid", 5.0f}, {"treble", 9.0f}, {"presence", 12.0f}}) {
        set_param_by_name(shaped, name, value);
    }
    // Pointers let both rows go through the same steps without copying an amplifier.
    for (const auto& [label, amp] : {std::pair<const char*, Amp*>{"amp_tone_default", &plain}, {"amp_tone_shaped", &shaped}}) {
        FilterCase c{label, rate, {}, frequency_grid(static_cast<float>(rate))};
        c.sections.assign(amp->tone_coefficients().begin(), amp->tone_coefficients().end());
        c.curve = amp->amp_tone_points(c.frequencies);
        cases.push_back(std::move(c));
    }
    for (int cab = 1; cab <= 3; ++cab) {
        Amp amp(rate);
        set_param_by_name(amp, "cab", static_cast<float>(cab));
        FilterCase c{"amp_cab" + std::to_string(cab), rate, {}, frequency_grid(static_cast<float>(rate))};
        c.sections.assign(amp.cabinet_coefficients().begin(), amp.cabinet_coefficients().end());
        // The curve is summed here from the section levels, so this case checks the cabinet's
        // coefficients and biquad_level_db, not a curve method of the amplifier.
        for (const float f : c.frequencies) c.curve.push_back(static_cast<float>(level_of(c.sections, f, static_cast<float>(rate))));
        cases.push_back(std::move(c));
    }
    // The fixed filters around the preamp.
    FilterCase stages{"amp_stage_filters", rate, {plain.input_high_pass(), plain.inter_stage_low_pass()},
                      frequency_grid(static_cast<float>(rate))};
    for (const float f : stages.frequencies) stages.curve.push_back(static_cast<float>(level_of(stages.sections, f, static_cast<float>(rate))));
    cases.push_back(std::move(stages));
    return cases;
}

// Checks the push and bright filters one at a time and together, with both a curve and a measured
// impulse response.
std::vector<FilterCase> boost_cases(std::uint32_t rate) {
    std::vector<FilterCase> cases;
    struct Setting {
        const char* name;
        float push;
        bool bright;
    };
    for (const Setting s : {Setting{"boost_push_half", 0.5f, false}, Setting{"boost_push_full", 1.0f, false},
                            Setting{"boost_bright", 0.0f, true}, Setting{"boost_push_bright", 0.7f, true}}) {
        Boost boost(rate);
        // Only the push and bright sections are listed in the case, so a gain other than 0 would
        // move the measured response away from the curve.
        set_param_by_name(boost, "gain", 0);
        set_param_by_name(boost, "push", s.push);
        set_param_by_name(boost, "bright", s.bright ? 1.0f : 0.0f);
        FilterCase c{s.name, rate, {}, frequency_grid(static_cast<float>(rate))};
        // A filter is listed only when its control is in use: the bright-only row has push 0 and
        // carries one section, the last row carries two.
        if (s.push > 0) c.sections.push_back(boost.push_coefficients());
        if (s.bright) c.sections.push_back(boost.bright_coefficients());
        for (const float f : c.frequencies) c.curve.push_back(static_cast<float>(level_of(c.sections, f, static_cast<float>(rate))));
        // A small impulse keeps the soft ceiling in its straight part.
        c.impulse = impulse_response(boost, 1e-4f);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(ResponseCurves, FiltersAgreeWithFreqz) {
    if (!testing::python_with_scipy()) GTEST_SKIP() << "no python3 with numpy and scipy";
    TempFolder dir("freqz");
    std::ofstream listing(dir.path / "cases.txt");
    for (const std::uint32_t rate : kRates) {
        std::vector<FilterCase> cases = equaliser_cases(rate);
        for (auto&& more : {amp_cases(rate), boost_cases(rate)}) cases.insert(cases.end(), more.begin(), more.end());
        for (const FilterCase& c : cases) {
            // The rate is part of the name because the same cases come back at each rate and would
            // otherwise overwrite each other's files, as with eq_notch_44100 and eq_notch_48000.
            const std::string name = c.name + "_" + std::to_string(rate);
            std::vector<float> coef;
            // Five floats per section in this fixed order, with no a0, so the section count
            // follows from the file's size.
            for (const Biquad& s : c.sections) coef.insert(coef.end(), {s.b0, s.b1, s.b2, s.a1, s.a2});
            ASSERT_TRUE(testing::write_floats(dir.path / (name + ".coef"), coef));
            ASSERT_TRUE(testing::write_floats(dir.path / (name + ".freq"), c.frequencies));
            ASSERT_TRUE(testing::write_floats(dir.path / (name + ".curve"), c.curve));
            if (!c.impulse.empty()) {
                ASSERT_TRUE(testing::write_floats(dir.path / (name + ".imp"), c.impulse));
            }
            // The last field tells whether an .imp file was written for the case.
            listing << name << ' ' << rate << ' ' << (c.impulse.empty() ? 0 : 1) << '\n';
        }
    }
    // Closed before the script starts, otherwise the last lines could still sit in the stream's
    // buffer and their cases would go unchecked.
    listing.close();
    EXPECT_EQ(testing::run_dsp_check("freqz_check.py", {dir.path}), 0);
}

// Each design shows its defining values on the curve.
TEST(ResponseCurves, DefiningValues) {
    struct Case {
        const char* what;
        float type, freq, gain, q;
        float at;  // Hz
        double level;
    };
    for (const std::uint32_t rate : kRates) {
        const float nyquist = static_cast<float>(rate) / 2.0f;
        // A shelf reaches half its gain in dB at its own frequency, so 10 dB gives 5 there and the
        // full 10 far below. A low-pass or high-pass with q 0.7071 has that same factor as its
        // gain at the corner, and 20·log10(0.7071) is −3.01 dB. The high shelf is read at exactly
        // half the rate, a point the frequency grid stops short of.
        const std::vector<Case> cases = {
            {"peak at f0", 2, 1000, 9, 1.5f, 1000, 9},
            {"dip at f0", 2, 300, -12, 4, 300, -12},
            {"low shelf midpoint", 1, 250, 10, 0.71f, 250, 5},
            {"low shelf far end", 1, 250, 10, 0.71f, 1, 10},
            {"high shelf midpoint", 4, 3000, -8, 0.71f, 3000, -4},
            {"high shelf far end", 4, 3000, -8, 0.71f, nyquist, -8},
            {"low-pass corner", 5, 1500, 0, 0.7071f, 1500, -3.01},
            {"high-pass corner", 0, 120, 0, 0.7071f, 120, -3.01},
            {"gain has no effect on a low-pass", 5, 1500, 24, 0.7071f, 1500, -3.01},
            {"notch far from f0", 3, 1000, 0, 1, 20, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(rate));
            ParametricEq eq(rate);
            // Band 4 alone is on, so the curve is that of the design under test.
            for (int n = 1; n <= 8; ++n) set_param_by_name(eq, "b" + std::to_string(n) + "on", n == 4 ? 1.0f : 0.0f);
            set_param_by_name(eq, "b4type", c.type);
            set_param_by_name(eq, "b4freq", c.freq);
            set_param_by_name(eq, "b4gain", c.gain);
            set_param_by_name(eq, "b4q", c.q);
            const std::vector<float> at = {c.at};
            EXPECT_NEAR(eq.eq_response_points(at)[0], c.level, 0.1);
        }
    }
}

TEST(ResponseCurves, EdgeCases) {
    // A default Biquad passes the signal unchanged, hence exactly 0 dB.
    const Biquad identity{};
    EXPECT_EQ(biquad_level_db(identity, 0.3), 0.0);
    // A double zero at half the sample rate, asked there: held at the floor instead of −∞.
    const Biquad zero{1.0f, 2.0f, 1.0f, 0.0f, 0.0f};
    // At the angle π the numerator comes to 1 − 2 + 1 = 0, which has no finite level in dB.
    EXPECT_DOUBLE_EQ(biquad_level_db(zero, std::numbers::pi), -300.0);

    ParametricEq eq(48000);
    EXPECT_TRUE(eq.eq_response_points({}).empty());
    for (int n = 1; n <= 8; ++n) set_param_by_name(eq, "b" + std::to_string(n) + "on", 0);
    set_param_by_name(eq, "b3gain", 12);  // a band that is off does not count
    set_param_by_name(eq, "output", -7.5f);
    // With every band off, only the output gain is left, and −7.5 is exact in a float, so the
    // curve must equal it at each point without tolerance.
    for (const float level : eq.eq_response_points(frequency_grid(48000))) EXPECT_EQ(level, -7.5f);

    // A fresh amplifier's tone stack without presence is flat.
    Amp amp(48000);
    set_param_by_name(amp, "presence", 0);
    for (const float level : amp.amp_tone_points(frequency_grid(48000))) EXPECT_NEAR(level, 0.0f, 1e-6);
    EXPECT_TRUE(amp.amp_tone_points({}).empty());
}

}  // namespace
}  // namespace ortle::audio
