// The pitch of the CINDERA factory programs through the processor at 44.1, 48 and 96 kHz: note 69
// of every sounding oscillator of every program, each on its own, at 440 Hz times the
// oscillator's own transposition and fine tuning, within a cent; and the mean-frequency measure
// itself on synthetic tones of known frequency.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "shell_support.hpp"

namespace program_pitch_test {

namespace {

using fernhollow::GorseboxProcessor;
using fernhollow_test::factory_patch;

constexpr double pi = 3.14159265358979323846;

double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

// The mean frequency over all of `x` of the partial near `expected` (within about 100 Hz of it):
// the signal is shifted down by `expected` (complex demodulation), low-passed by two 20 ms running
// means, and the slope of the unwrapped phase of what is left is fitted with Hann weights. A
// vibrato or a slow wander moves the phase to and fro around that slope, so the fit gives the
// frequency heard on average where the peak of a spectrum would follow the strongest sideband of
// a wide vibrato.
double mean_frequency(const std::vector<float>& x, double rate, double expected) {
    const std::size_t n = x.size();
    const std::size_t m = static_cast<std::size_t>(std::lround(rate / 50.0));
    std::vector<std::complex<double>> base(n);
    const std::complex<double> step = std::polar(1.0, -2.0 * pi * expected / rate);
    std::complex<double> turn = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        base[i] = static_cast<double>(x[i]) * turn;
        turn *= step;
        if (i % 4096 == 4095) turn /= std::abs(turn);
    }
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t length = base.size();
        std::vector<std::complex<double>> mean(length - m + 1);
        std::complex<double> sum = 0.0;
        for (std::size_t i = 0; i < m; ++i) sum += base[i];
        for (std::size_t i = 0; i + m <= length; ++i) {
            mean[i] = sum / static_cast<double>(m);
            if (i + m < length) sum += base[i + m] - base[i];
        }
        base = std::move(mean);
    }
    // The phase every quarter of a running mean: 200 looks a second, unambiguous up to 100 Hz away.
    const std::size_t hop = m / 4;
    std::vector<double> t;
    std::vector<double> phase;
    double unwrapped = 0.0;
    double previous = 0.0;
    for (std::size_t i = 0; i < base.size(); i += hop) {
        const double a = std::arg(base[i]);
        if (!t.empty()) {
            double d = a - previous;
            while (d > pi) d -= 2.0 * pi;
            while (d < -pi) d += 2.0 * pi;
            unwrapped += d;
        } else {
            unwrapped = a;
        }
        previous = a;
        t.push_back(static_cast<double>(i) / rate);
        phase.push_back(unwrapped);
    }
    double sw = 0.0;
    double st = 0.0;
    double sp = 0.0;
    std::vector<double> w(t.size());
    for (std::size_t k = 0; k < t.size(); ++k) {
        w[k] = 0.5 - 0.5 * std::cos(2.0 * pi * (static_cast<double>(k) + 0.5) / static_cast<double>(t.size()));
        sw += w[k];
        st += w[k] * t[k];
        sp += w[k] * phase[k];
    }
    const double tm = st / sw;
    const double pm = sp / sw;
    double num = 0.0;
    double den = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        num += w[k] * (t[k] - tm) * (phase[k] - pm);
        den += w[k] * (t[k] - tm) * (t[k] - tm);
    }
    return expected + num / den / (2.0 * pi);
}

// A tone of known mean frequency: a fundamental and two weaker harmonics, its frequency swung by
// a sine vibrato as wide as `vibratoCents` (linearly in hertz, so that the mean is `hz` itself),
// with a 100 Hz hum beside it.
std::vector<float> synthetic(double rate, double seconds, double hz, double vibratoCents, double vibratoHz) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    double phase = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f = hz * (1.0 + (std::exp2(vibratoCents / 1200.0) - 1.0) * std::sin(2.0 * pi * vibratoHz * t));
        phase += 2.0 * pi * f / rate;
        out[i] = static_cast<float>(0.4 * std::sin(phase) + 0.2 * std::sin(2.0 * phase + 0.3) +
                                    0.1 * std::sin(3.0 * phase + 1.1) + 0.1 * std::sin(2.0 * pi * 100.0 * t));
    }
    return out;
}

TEST(ProgramPitch, MeanFrequencyOfKnownTones) {
    struct Case {
        const char* what;
        double rate;
        double hz;
        double vibratoCents;
        double vibratoHz;
        double expected;  // where the measure starts looking
    };
    const Case cases[] = {
        {"440 Hz at 44.1 kHz", 44100.0, 440.0, 0.0, 0.0, 440.0},
        {"a third of a cent above 440 Hz at 48 kHz", 48000.0, 440.0 * std::exp2(0.33 / 1200.0), 0.0, 0.0, 440.0},
        {"two cents below 880 Hz at 96 kHz", 96000.0, 880.0 * std::exp2(-2.0 / 1200.0), 0.0, 0.0, 880.0},
        {"15 cents below 440 Hz, looked for at 440 Hz", 48000.0, 440.0 * std::exp2(-15.0 / 1200.0), 0.0, 0.0, 440.0},
        {"a 22-cent vibrato at 5.5 Hz around 440 Hz", 44100.0, 440.0, 22.0, 5.5, 440.0},
        {"a 22-cent vibrato at 5.5 Hz around 1760 Hz", 48000.0, 1760.0, 22.0, 5.5, 1760.0},
        {"a 16-cent vibrato at 6.2 Hz around 110 Hz", 96000.0, 110.0, 16.0, 6.2, 110.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double got = mean_frequency(synthetic(c.rate, 3.0, c.hz, c.vibratoCents, c.vibratoHz), c.rate, c.expected);
        EXPECT_NEAR(cents(got, c.hz), 0.0, 0.05) << got << " Hz";
    }
}

// The program's pitch path with only oscillator `osc` sounding: its transposition, fine tuning,
// drift, glide, vibrato and pitch routes as the program sets them up, held (the loudness envelope
// sustains at full level so that a plucked program still sounds through the measured stretch).
// Left out are what does not tune the note but moves its phase for seconds at a time: the filters
// (an envelope sweeping a resonant filter past the note), the effects (the modulated delays of the
// ensemble, echoes and reverbs), and a stepped LFO's melody on the pitch (the arpeggio of "Step
// Arpeggio").
qze_patch_t solo(qze_patch_t patch, int osc) {
    for (int n = 0; n < 3; ++n)
        if (n != osc) patch.osc[n].flags = static_cast<std::uint8_t>(patch.osc[n].flags & ~OSC_ON);
    patch.noise.amp = 0;
    patch.filt[0].type = QZE_FILTER_OFF;
    patch.filt[1].type = QZE_FILTER_OFF;
    qze_fx_defaults(&patch.fx);
    patch.env[3].sustain = 32767;
    for (qze_mod_t& m : patch.mod) {
        const bool toPitch = m.dst >= QZE_DST_PITCH && m.dst <= QZE_DST_OSC3_PITCH;
        const bool steppedLfo = m.src >= QZE_SRC_LFO1 && m.src <= QZE_SRC_LFO4 &&
                                patch.lfo[m.src - QZE_SRC_LFO1].wave >= QZE_WAVE_PERFORMER;
        if (toPitch && steppedLfo) m.amount = 0;
    }
    return patch;
}

// Note 69 through the processor at `rate` in 512-frame blocks from the first block on; returns
// the left channel from `from` to `to` seconds.
std::vector<float> play(const qze_patch_t& patch, double rate, double from, double to) {
    GorseboxProcessor p;
    p.prepareToPlay(rate, 512);
    p.applyPatch(patch, "{}");
    juce::AudioBuffer<float> buffer(2, 512);
    std::vector<float> heard;
    const auto first = static_cast<std::size_t>(from * rate);
    const auto last = static_cast<std::size_t>(to * rate);
    for (std::size_t at = 0; at < last; at += 512) {
        juce::MidiBuffer midi;
        if (at == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)), 0);
        buffer.clear();
        p.processBlock(buffer, midi);
        for (std::size_t i = 0; i < 512; ++i)
            if (at + i >= first && at + i < last) heard.push_back(buffer.getSample(0, static_cast<int>(i)));
    }
    return heard;
}

// Every sounding oscillator of every program plays note 69 at 440 Hz times its transposition and
// fine tuning (in cents), on average over 3 s after the attacks and glides, about which the drift
// and a vibrato swing.
TEST(ProgramPitch, EveryOscillatorOfEveryProgramInTune) {
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        for (int program = 0; program < 16; ++program) {
            const qze_patch_t patch = factory_patch(program);
            for (int osc = 0; osc < 3; ++osc) {
                const qze_osc_t& o = patch.osc[osc];
                if ((o.flags & OSC_ON) == 0 || o.amp <= 0 || (o.flags & OSC_LO) != 0) continue;
                const double detune = 100.0 * o.semis + o.fine;
                const double want = 440.0 * std::exp2(detune / 1200.0);
                const std::vector<float> heard = play(solo(patch, osc), rate, 1.0, 4.0);
                const double got = mean_frequency(heard, rate, want);
                EXPECT_NEAR(cents(got, want), 0.0, 1.0)
                    << fernhollow::factoryPrograms[program].name << ", oscillator " << osc + 1 << " (" << detune
                    << " cents), at " << rate << " Hz: " << got << " Hz";
            }
        }
    }
}

}  // namespace

}  // namespace program_pitch_test
