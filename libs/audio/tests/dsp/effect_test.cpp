/*
 * Exercises what the effect processors share: the parameter ramp on its own, the meter cell that
 * carries a reading out of a processor, and then the built-in kinds through their common
 * interface. The kind tests build processors by name, set parameters, run blocks and compare whole
 * outputs bit for bit. Those comparisons go through render, which feeds the same seeded noise to a
 * fresh processor on each call, so a difference in output can only come from the settings. The
 * last two tests walk every kind at three rates, one counting heap use and the other looking for
 * values that are not finite.
 */
#include "alloc_counter.hpp"
#include "ortle/audio/dsp/effect.hpp"
#include "ortle/audio/dsp/effect_kinds.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ortle::audio {
namespace {

using testing::kNaN;

TEST(ParamRamp, LengthIsTenMillisecondsAtLeastOneSample) {
    struct Case {
        float rate;
        std::uint32_t length;
    };
    // The length is the rate divided by 100, held between 1 and the largest 32-bit count. 44100
    // gives 441, 50 would give half a sample and is raised to 1, and 1e12 would give 1e10, which
    // does not fit and stops at 0xFFFFFFFF.
    for (const Case c : {Case{48000, 480}, Case{44100, 441}, Case{96000, 960}, Case{50, 1}, Case{0, 1},
                         Case{1e12f, 0xFFFFFFFFu}}) {
        EXPECT_EQ(ParamRamp(c.rate).length(), c.length) << c.rate;
    }
}

TEST(ParamRamp, JumpsFirstThenMovesLinearlyAndLandsExactly) {
    ParamRamp ramp(400);  // 4 samples
    ramp.update(1.0f);
    // The first update has no earlier value to move from, so the ramp stands at its target at
    // once.
    EXPECT_EQ(ramp.advance(), 1.0f);
    ramp.update(2.0f);
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(ramp.advance());
    // The step is (2 - 1) / 4 = 0.25, and the first advance already returns the value after one
    // step. The two calls beyond the fourth show that the value then holds.
    EXPECT_EQ(seen, (std::vector<float>{1.25f, 1.5f, 1.75f, 2.0f, 2.0f, 2.0f}));

    // Same target again: nothing restarts.
    ramp.update(2.0f);
    EXPECT_FALSE(ramp.moving());

    // A new target in the middle of a ramp starts from where the ramp stands.
    ramp.update(0.0f);
    // One step of (0 - 2) / 4 takes the value from 2 to 1.5, which is where the next target finds
    // it.
    ramp.advance();
    ramp.update(4.0f);
    // The new target gets the full 4 samples, not the 3 that were left. The distance from 1.5 to 4
    // is 2.5, so the next value is 1.5 + 0.625 = 2.125.
    EXPECT_EQ(ramp.remaining(), 4u);
    EXPECT_FLOAT_EQ(ramp.advance(), 1.5f + 2.5f / 4.0f);

    // After a restart the next block jumps.
    ramp.restart();
    ramp.update(-3.0f);
    // Without the restart this would be the first of four steps towards -3.
    EXPECT_EQ(ramp.advance(), -3.0f);
    EXPECT_FALSE(ramp.moving());
}

TEST(ParamRamp, ThirdOfAStepNeverOvershootsTheTarget) {
    // 1/3 steps do not sum to the target in floats; the last step lands on it exactly.
    ParamRamp ramp(300);
    // This update uses up the initial jump, so that the next one really ramps from 0 to 1 over 300
    // / 100 = 3 samples.
    ramp.update(0.0f);
    ramp.update(1.0f);
    float v = 0.0f;
    for (int i = 0; i < 3; ++i) v = ramp.advance();
    EXPECT_EQ(v, 1.0f);
}

TEST(ParamRamp, NanTargetRestartsEveryBlock) {
    ParamRamp ramp(400);
    ramp.update(1.0f);
    ramp.update(kNaN);
    // NaN is unequal even to itself, so a repeated NaN target never counts as the same target
    // again. The advance below leaves 3 samples, and the second NaN puts the count back to 4.
    EXPECT_EQ(ramp.remaining(), 4u);
    ramp.advance();
    ramp.update(kNaN);
    EXPECT_EQ(ramp.remaining(), 4u);
}

TEST(MeterCell, OutlivesItsProcessor) {
    // Declared outside the inner block so that it is still held when the tuner is destroyed at the
    // closing brace.
    std::shared_ptr<MeterCell> cell;
    {
        auto tuner = new_builtin_effect("util.tuner", 48000);
        cell = tuner->shared_meter();
        ASSERT_TRUE(cell);
        cell->store(3.5f);
    }
    EXPECT_EQ(cell->load(), 3.5f);
    // A count of 1 shows that the processor gave up its share when it was destroyed and that the
    // test holds the last one.
    EXPECT_EQ(cell.use_count(), 1);
}

// What the interface gives for each kind: the reading cell, the latency and the defaults.
TEST(EffectKinds, InterfaceTable) {
    struct Case {
        std::string kind;
        bool meter;
        std::uint32_t latency;
    };
    // The order counts as well as the content: entry i is compared with entry i of
    // builtin_effect_kinds(), so a kind added or moved there needs the same change here.
    const std::vector<Case> cases = {
        {"eq.parametric", false, 0}, {"dyn.compressor", true, 0}, {"dyn.gate", true, 0},
        {"drive.overdrive", false, 0}, {"drive.distortion", false, 0}, {"drive.fuzz", false, 15},
        {"drive.boost", false, 0}, {"amp.amp", false, 0}, {"mod.tremolo", false, 0},
        {"mod.chorus", false, 0}, {"mod.flanger", false, 0}, {"mod.phaser", false, 0},
        {"mod.vibe", false, 0}, {"util.tuner", true, 0}, {"master.limiter", true, 72}, {"reverb.convolution", false, 0},
        {"delay.digital", false, 0}, {"delay.tape", false, 0}, {"delay.analog", false, 0},
        {"reverb.plate", false, 0}, {"reverb.hall", false, 0}, {"reverb.spring", false, 0},
    };
    // An assertion and not an expectation, because the loop indexes both lists with the same i.
    ASSERT_EQ(builtin_effect_kinds().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(builtin_effect_kinds()[i], c.kind);
        auto fx = new_builtin_effect(c.kind, 48000);
        ASSERT_TRUE(fx);
        EXPECT_EQ(fx->shared_meter() != nullptr, c.meter);
        if (c.meter) {
            // Each call hands out another reference to the same cell.
            EXPECT_EQ(fx->shared_meter(), fx->shared_meter());
            EXPECT_EQ(fx->shared_meter()->load(), 0.0f);
        }
        EXPECT_EQ(fx->latency(), c.latency);
        // A processor is ready as soon as it is built, before any block has been run.
        EXPECT_TRUE(fx->ready());
        // Nothing is checked afterwards; each kind only has to accept the call.
        fx->set_context(7);
    }
    // Kind names are matched exactly, case included, and a name that matches none gives a null
    // pointer instead of a default processor.
    EXPECT_EQ(new_builtin_effect("eq.Parametric", 48000), nullptr);
    EXPECT_EQ(new_builtin_effect("master.Limiter", 48000), nullptr);
    EXPECT_EQ(new_builtin_effect("", 48000), nullptr);
}

// Renders the same noise through a processor; the output of a fresh one per call.
std::vector<float> render(const std::string& kind, const std::vector<std::pair<std::string, float>>& params,
                          std::size_t frames = 4096) {
    // The frame count has to be a multiple of 64, since each step below takes a full 64 samples
    // and a shorter remainder would reach past the buffers. The default of 4096 makes 64 blocks.
    auto fx = new_builtin_effect(kind, 48000);
    for (const auto& [name, value] : params) set_param_by_name(*fx, name, value);
    // The fixed seed gives every call the same noise; without it, equal settings would give
    // unequal outputs.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = dist(rng);
        right[i] = dist(rng);
    }
    for (std::size_t at = 0; at < frames; at += 64) {
        fx->process(std::span(left).subspan(at, 64), std::span(right).subspan(at, 64));
    }
    // The right channel is appended to the left, so comparing two results covers both channels at
    // once. The returned vector holds twice the frame count.
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Every kind's parameter names: a known name changes the sound; the same name cut short,
// lengthened, or in another case changes nothing.
TEST(EffectKinds, NamesAreComparedByteForByte) {
    struct Case {
        std::string kind, name;
        float value;
    };
    // Each value has to change the output for noise within ±0.5 while the other parameters stand
    // at their defaults; otherwise the inequality below fails although the name was found.
    const std::vector<Case> cases = {
        {"eq.parametric", "output", -6}, {"eq.parametric", "b3gain", 9}, {"dyn.compressor", "threshold", -40},
        {"dyn.gate", "threshold", -1}, {"drive.overdrive", "gain", 5}, {"drive.distortion", "mode", 2},
        {"drive.fuzz", "tone", 9000}, {"drive.boost", "bright", 1}, {"amp.amp", "treble", 9},
        {"mod.tremolo", "depth", 1}, {"mod.chorus", "mix", 1}, {"mod.flanger", "feedback", -0.9f},
        {"mod.phaser", "depth", 0.1f}, {"mod.vibe", "rate", 7}, {"util.tuner", "mute", 1},
        {"master.limiter", "input", 12}, {"master.limiter", "ceiling", -9},
        {"reverb.convolution", "room", 4}, {"reverb.convolution", "predelay", 20},
        {"reverb.convolution", "lowcut", 900}, {"reverb.convolution", "highcut", 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " " + c.name);
        const auto plain = render(c.kind, {});
        EXPECT_NE(render(c.kind, {{c.name, c.value}}), plain);
        std::string upper = c.name;
        // This arithmetic works only for a name that starts with a lower-case ASCII letter, as all
        // of these do: "output" becomes "Output".
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        // Adding '\0' makes a string one character longer with a zero byte at its end. A
        // comparison that stopped at the first zero byte, as C strings do, would take it for the
        // known name.
        for (const std::string& other : {c.name.substr(0, c.name.size() - 1), c.name + "x", upper, c.name + '\0',
                                         std::string("x"), std::string()}) {
            EXPECT_EQ(render(c.kind, {{other, c.value}}), plain) << "name " << other;
        }
    }
}

// The catalogue sets a saved effect's parameters in the byte order of their names; no processor
// depends on that order.
TEST(EffectKinds, ParameterOrderDoesNotMatter) {
    // One list serves every kind, because a processor ignores the names it does not have.
    const std::vector<std::pair<std::string, float>> params = {
        {"b2type", 4}, {"b2freq", 900}, {"b2gain", -5}, {"output", 3}, {"threshold", -30}, {"ratio", 8},
        {"range", -40}, {"gain", 20}, {"tone", 3000}, {"mode", 2}, {"push", 0.2f}, {"bright", 1},
        {"bass", 4}, {"cab", 1}, {"presence", 9}, {"rate", 3}, {"sync", 0.5f}, {"depth", 0.9f},
        {"shape", 0.7f}, {"pan", 1}, {"mix", 0.8f}, {"feedback", -0.4f}, {"mute", 1},
    };
    auto sorted = params;
    // No name occurs twice, so the pairs sort by name alone. With the reversed list, any two
    // parameters are then set once in each order.
    std::sort(sorted.begin(), sorted.end());
    auto reversed = sorted;
    std::reverse(reversed.begin(), reversed.end());
    for (const std::string_view kind : builtin_effect_kinds()) {
        EXPECT_EQ(render(std::string(kind), sorted), render(std::string(kind), reversed)) << kind;
    }
}

// A block of zero frames changes nothing and leaves the reading as the Parts say.
TEST(EffectKinds, EmptyBlocks) {
    for (const std::string_view kind : builtin_effect_kinds()) {
        SCOPED_TRACE(kind);
        auto fx = new_builtin_effect(kind, 48000);
        // The spans here have no data behind them, so a processor that read even one sample would
        // go out of bounds.
        fx->process({}, {});
        fx->process_sidechain({}, {}, {}, {});
        if (auto meter = fx->shared_meter()) {
            EXPECT_EQ(meter->load(), 0.0f);
        }
    }
}

// What runs on the audio thread allocates nothing, for every kind: blocks small and large (the
// tuner's window fills, is analysed and trimmed), keyed blocks, parameter changes by index (every
// parameter but the convolution reverb's room, whose impulse is built before processing starts;
// NaN and indices past the table included), tempo changes, resets and meter reads.
TEST(EffectKinds, RealTimeOperationsNeverAllocate) {
    std::vector<float> left(16384), right(16384), key(16384);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.5f * std::sin(0.031f * static_cast<float>(i));
        right[i] = 0.4f * std::sin(0.017f * static_cast<float>(i));
        // The key switches between silence and 0.9 every 3000 samples: 0 to 2999 are silent, 3000
        // to 5999 loud, and so on.
        key[i] = (i / 3000) % 2 ? 0.9f : 0.0f;
    }
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        for (const std::string_view kind : builtin_effect_kinds()) {
            SCOPED_TRACE(std::string(kind) + " at " + std::to_string(rate));
            auto fx = new_builtin_effect(kind, rate);
            const std::uint32_t latency = fx->latency();
            // The two indices past the table come first: the one just after the last entry, and
            // kNoParam.
            std::vector<std::size_t> indices = {fx->params().size(), kNoParam};
            for (std::size_t i = 0; i < fx->params().size(); ++i) {
                if (kind != "reverb.convolution" || fx->params()[i].name != "room") indices.push_back(i);
            }
            // The counter has to be created after the buffers, the processor and the index list,
            // which all allocate. From here to the checks below, nothing in the loop may use the
            // heap.
            base::testing::AllocationCounter counter;
            for (int round = 0; round < 3; ++round) {
                for (const std::size_t index : indices) {
                    fx->set_param(index, 0.75f);
                    fx->set_param(index, kNaN);
                }
                fx->set_tempo(140.0f);
                for (std::size_t at = 0; at + 64 <= 8192; at += 64) {
                    fx->process(std::span(left).subspan(at, 64), std::span(right).subspan(at, 64));
                }
                // One key is shorter than the 4096-frame block and the other longer, so neither
                // length may be taken for the block's.
                fx->process_sidechain(std::span(left).subspan(0, 4096), std::span(right).subspan(0, 4096),
                                      std::span(key).subspan(0, 1000), key);
                fx->process(left, right);
                if (auto meter = fx->shared_meter()) {
                    EXPECT_TRUE(std::isfinite(meter->load()));
                }
                // The latency has to stay what it was at construction, whatever the parameters
                // were set to.
                EXPECT_EQ(fx->latency(), latency);
                fx->reset();
            }
            EXPECT_EQ(counter.allocations(), 0u);
            // Frees are counted too, since releasing memory can hold up the audio thread just as
            // allocating can.
            EXPECT_EQ(counter.frees(), 0u);
        }
    }
}

// Random parameters (out of range and NaN included), tempos and input at random block sizes
// and rates: the output stays finite.
TEST(EffectKinds, RandomUseKeepsOutputFinite) {
    const std::vector<std::string> names = {
        "output", "b1on", "b1type", "b1freq", "b1gain", "b1q", "b2type", "b2q", "b3gain", "b5freq", "b8on",
        "b8type", "b8freq", "b8q", "threshold", "ratio", "attack", "release", "knee", "makeup", "range",
        "hold", "gain", "tone", "level", "mode", "push", "bright", "bass", "mid", "treble", "presence",
        "master", "cab", "rate", "sync", "depth", "shape", "pan", "mix", "feedback", "mute", "room", "predelay",
        "lowcut", "highcut", "input", "ceiling", "time", "wow", "flutter", "wobble", "pingPong", "size", "dwell",
        "damping",
    };
    std::mt19937 rng(2024);
    const auto pick_value = [&rng]() -> float {
        // Cases 0 to 4 come up once in ten draws each, so half of the values are awkward ones:
        // NaN, the infinities, very large or nearly zero. The other half lie between -100 and
        // 20000.
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
            case 0: return kNaN;
            case 1: return std::numeric_limits<float>::infinity();
            case 2: return -std::numeric_limits<float>::infinity();
            case 3: return std::uniform_real_distribution<float>(-1e6f, 1e6f)(rng);
            case 4: return std::uniform_real_distribution<float>(0.0f, 1e-30f)(rng);
            default: return std::uniform_real_distribution<float>(-100.0f, 20000.0f)(rng);
        }
    };
    for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
        for (const std::string_view kind : builtin_effect_kinds()) {
            SCOPED_TRACE(std::string(kind) + " at " + std::to_string(rate));
            for (int round = 0; round < 3; ++round) {
                auto fx = new_builtin_effect(kind, rate);
                std::vector<float> left(2048), right(2048), key(2048);
                for (int block = 0; block < 40; ++block) {
                    for (int p = 0; p < 3; ++p) {
                        // Many of these draws name a parameter the kind does not have and change
                        // nothing, which is why each block makes three attempts.
                        set_param_by_name(*fx, names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)],
                                      pick_value());
                    }
                    // The tempo is drawn from the same values, so it can be NaN, infinite or
                    // negative as well.
                    if (block % 7 == 0) fx->set_tempo(pick_value());
                    if (block % 13 == 12) fx->reset();
                    // The upper bound is inclusive and equals the buffer size, so the buffers are
                    // never overrun; 0 gives an empty block.
                    const std::size_t frames = std::uniform_int_distribution<std::size_t>(0, 2048)(rng);
                    std::uniform_real_distribution<float> sample(-4.0f, 4.0f);
                    for (std::size_t i = 0; i < frames; ++i) {
                        left[i] = sample(rng);
                        right[i] = sample(rng);
                        key[i] = sample(rng);
                    }
                    std::span<float> l(left.data(), frames), r(right.data(), frames);
                    // Odd blocks are keyed, with a left key half as long as the block. A block of
                    // one frame therefore has an empty left key.
                    if (block % 2) {
                        fx->process_sidechain(l, r, std::span<const float>(key.data(), frames / 2),
                                              std::span<const float>(key.data(), frames));
                    } else {
                        fx->process(l, r);
                    }
                    for (std::size_t i = 0; i < frames; ++i) {
                        // The assertion ends the test at the first bad sample; a NaN caught in a
                        // feedback path would otherwise be reported again for every sample after
                        // it.
                        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]))
                            << "block " << block << " frame " << i;
                    }
                    if (auto meter = fx->shared_meter()) {
                        ASSERT_TRUE(std::isfinite(meter->load()));
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace ortle::audio
