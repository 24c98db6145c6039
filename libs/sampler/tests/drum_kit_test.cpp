// The drum kit: pads at their recorded pitch whatever root they name, one-shot by default, level
// and pan, choke groups, shared keys, pads that fail to load, shared buffers, the pad-by-pad
// render in sub-blocks, and a real-time path that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/sampler/kit/drum_kit.hpp"
#include "temp_folder.hpp"

using namespace ortle;
using namespace ortle::sampler;
namespace bt = ortle::base::testing;

namespace {

// The ramp makes a position readable from a value: at scale 1, frame i of 20000 holds (i + 1) /
// 20000, so a played sample tells which frame it came from and at what speed.
struct Kit {
    bt::TempFolder dir{"drum_kit"};

    // A mono file of `frames` frames at 48 kHz: the ramp (i + 1) / frames × scale.
    void file(const std::string& name, std::size_t frames = 20000, float scale = 1.0f) {
        std::vector<float> s(frames);
        for (std::size_t i = 0; i < frames; ++i) s[i] = static_cast<float>(i + 1) / static_cast<float>(frames) * scale;
        const auto bytes = audio::wav_bytes(48000, 1, s);
        std::ofstream(dir.path / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The resolver refuses absolute names and places all others in the temporary folder, so tests
    // can provoke both a refused name and a file that is not there.
    KitLoad load(const std::vector<project::KitPad>& pads) {
        return load_instrument(pads, 48000, [&](const std::string& f) -> base::Result<std::filesystem::path> {
            if (f.starts_with("/")) return base::fail("refused " + f);
            return dir.path / f;
        });
    }
};

// The base settings take attack and velocity out of the level, so tests can compare samples with
// the ramp directly. Given settings replace entries of the same name and add the rest.
project::KitPad pad(std::uint8_t key, std::string file, project::SettingsMap settings = {}, std::uint8_t choke = 0) {
    project::KitPad p;
    p.key = key;
    p.file = std::move(file);
    p.settings = {{"attack", 0}, {"velocity", 0}, {"release", 1}};
    for (auto& [k, v] : settings) p.settings[k] = v;
    p.choke = choke;
    return p;
}

// The buffers start at 7, so a render that adds to them or skips a frame shows up instead of
// passing for silence.
std::pair<std::vector<float>, std::vector<float>> play(audio::Instrument& kit, std::size_t frames) {
    std::vector<float> l(frames, 7.0f), r(frames, 7.0f);
    kit.render(l, r);
    return {l, r};
}

}  // namespace

TEST(DrumKit, PadsPlayAtTheirRecordedPitchOneShotByDefault) {
    Kit k;
    k.file("snare.wav");
    // If root 50 were honoured, key 38 would play an octave down, and its third frame would read 2
    // / 20000 instead of the 3 / 20000 expected below.
    KitLoad load = k.load({pad(38, "snare.wav", {{"root", 50}}), pad(40, "snare.wav", {{"oneShot", 0}})});
    ASSERT_TRUE(load.messages.empty());
    DrumKit& kit = *load.kit;
    EXPECT_EQ(kit.pads()[0].instrument->samples(), kit.pads()[1].instrument->samples()) << "one buffer per file";
    kit.handle_midi(0, 0x90, 38, 127);
    kit.handle_midi(0, 0x80, 38, 0);
    auto [l, r] = play(kit, 3);
    EXPECT_FLOAT_EQ(l[2], 3.0f / 20000.0f) << "unchanged speed on its own key, through its note off";
    EXPECT_FLOAT_EQ(r[2], l[2]);
    // Silences the one-shot pad, so that the idle check further down speaks for pad 40 alone.
    kit.all_notes_off(true);
    kit.handle_midi(0, 0x90, 40, 127);
    kit.handle_midi(0, 0x80, 40, 0);
    // The 100 frames give the short release time to run out; the kit cannot be idle before that.
    play(kit, 100);
    EXPECT_TRUE(kit.is_idle()) << "oneShot 0 stops on its note off";
    // Pad 38 names 50 as its root, so this also shows that pads answer to their key and not to
    // their root.
    kit.handle_midi(0, 0x90, 50, 127);
    EXPECT_TRUE(kit.is_idle()) << "no pad on 50";
}

TEST(DrumKit, ChokeGroupsAndSharedKeys) {
    Kit k;
    k.file("hat.wav");
    // Indices used below follow this list: pads 0 to 2 share choke group 1, pads 1 and 2 also
    // share key 46, and pad 3 is in group 0.
    KitLoad load = k.load({pad(42, "hat.wav", {}, 1), pad(46, "hat.wav", {}, 1), pad(46, "hat.wav", {}, 1),
                           pad(36, "hat.wav", {}, 0)});
    DrumKit& kit = *load.kit;
    const auto sounding = [&](std::size_t i) { return !kit.pads()[i].instrument->is_idle(); };
    kit.handle_midi(0, 0x90, 46, 127);
    kit.handle_midi(0, 0x90, 36, 127);
    EXPECT_TRUE(sounding(1) && sounding(2)) << "pads sharing a key sound together";
    kit.handle_midi(0, 0x90, 42, 127);
    EXPECT_FALSE(sounding(1) || sounding(2)) << "42 chokes both pads of 46";
    EXPECT_TRUE(sounding(0) && sounding(3)) << "group 0 is never choked";
    // Starting the two pads of 46 one after the other must not let the second choke the first,
    // though they share a group.
    kit.handle_midi(0, 0x90, 46, 127);
    EXPECT_FALSE(sounding(0));
    EXPECT_TRUE(sounding(1) && sounding(2)) << "a choke by 46 spares both pads of 46";
}

TEST(DrumKit, LevelPanBendAndFailedPads) {
    Kit k;
    k.file("a.wav", 20000, 0.5f);
    // A pad that fails is left out and reported under its key, while the others still load.
    // Indices into pads() therefore need not match the list passed in.
    KitLoad load = k.load({pad(36, "a.wav"), pad(37, "missing.wav"), pad(38, "/etc/passwd"), pad(39, "a.wav")});
    ASSERT_EQ(load.messages.size(), 2u);
    EXPECT_EQ(load.messages[0], "pad 37: Could not read " + (k.dir.path / "missing.wav").string() +
                                    ": No such file or directory (os error 2)");
    EXPECT_EQ(load.messages[1], "pad 38: refused /etc/passwd");
    EXPECT_EQ(load.kit->pads().size(), 2u);

    std::vector<project::KitPad> pads = {pad(36, "a.wav"), pad(37, "a.wav")};
    // Levels beyond the range are clamped: 20 dB is expected to act as 12, and -120 dB as -60, a
    // factor of 0.001.
    pads[0].level_db = 20;
    pads[0].pan = -1;
    pads[1].level_db = -120;
    pads[1].pan = 0.5f;
    KitLoad mixed = k.load(pads);
    const auto& p = mixed.kit->pads();
    EXPECT_FLOAT_EQ(p[0].left_gain, static_cast<float>(std::pow(10.0, 12.0 / 20.0) * std::sqrt(2.0)));
    EXPECT_NEAR(p[0].right_gain, 0.0f, 1e-6);
    // Equal-power panning: pan p becomes the angle (p + 1) × π / 4, so 0.5 gives 1.5 × π / 4. The
    // factor √2 makes the centre position come out at gain 1.
    EXPECT_FLOAT_EQ(p[1].left_gain, static_cast<float>(std::cos(1.5 * M_PI / 4) * 0.001 * std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(p[1].right_gain, static_cast<float>(std::sin(1.5 * M_PI / 4) * 0.001 * std::sqrt(2.0)));

    // A pitch bend reaches every pad: both play faster.
    DrumKit& kit = *mixed.kit;
    // Both data bytes at their maximum make 16383, which is 8191 above the centre, hence the 8191
    // / 8192 of two semitones expected below. The bend comes before the note, so new notes must
    // pick it up.
    kit.handle_midi(0, 0xE0, 0x7F, 0x7F);
    kit.handle_midi(0, 0x90, 36, 127);
    auto [l, r] = play(kit, 101);
    const float step = std::exp2(2.0f * 8191.0f / 8192.0f / 12.0f);
    // Frame 100 lies 100 steps into the ramp; 0.5 is the scale the file was written with, and
    // dividing by the left gain takes the pad's level and pan out.
    EXPECT_NEAR(l[100] / p[0].left_gain, (1.0f + 100.0f * step) / 20000.0f * 0.5f, 1e-6);

    // A kit in which every pad failed is still usable: it is idle and overwrites the buffers with
    // silence.
    KitLoad none = k.load({pad(36, "missing.wav")});
    EXPECT_TRUE(none.kit->pads().empty());
    EXPECT_TRUE(none.kit->is_idle());
    auto [silent, _] = play(*none.kit, 4);
    EXPECT_EQ(silent, std::vector<float>(4, 0.0f));
}

// A long block is rendered pad by pad in sub-blocks of 4096 frames: the same as one instrument
// rendering it whole.
TEST(DrumKit, LongBlocksMatchTheInstrumentAlone) {
    Kit k;
    k.file("long.wav", 30000);
    // The cutoff brings in a filter whose state must carry over from one sub-block to the next; a
    // reset at frame 4096 would show up as a difference.
    KitLoad load = k.load({pad(36, "long.wav", {{"cutoff", 2000}})});
    auto alone = load_zone_sample(k.dir.path / "long.wav",
                                  {{"attack", 0}, {"velocity", 0}, {"release", 1}, {"cutoff", 2000}, {"root", 36}, {"oneShot", 1}},
                                  48000);
    ASSERT_TRUE(alone);
    load.kit->handle_midi(0, 0x90, 36, 100);
    (*alone)->handle_midi(0, 0x90, 36, 100);
    // 10000 frames split into sub-blocks of 4096, 4096 and 1808, so both full and partial ones are
    // covered.
    auto [l, r] = play(*load.kit, 10000);
    std::vector<float> al(10000), ar(10000);
    (*alone)->render(al, ar);
    for (std::size_t i = 0; i < al.size(); ++i) ASSERT_FLOAT_EQ(l[i], al[i]) << i;
}

TEST(DrumKit, PlayingAllocatesNothing) {
    Kit k;
    k.file("a.wav", 2000);
    std::vector<project::KitPad> pads;
    // key % 3 spreads the pads over groups 0, 1 and 2, so that choking takes part in the measured
    // path.
    for (std::uint8_t key = 36; key < 52; ++key) pads.push_back(pad(key, "a.wav", {}, key % 3));
    KitLoad load = k.load(pads);
    std::vector<float> l(5000), r(5000);
    // Counting starts after the kit and the buffers exist, so just the playing calls are measured.
    bt::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) {
        load.kit->handle_midi(0, 0x90, static_cast<std::uint8_t>(36 + i % 16), 100);
        // i % 20 reaches key 55, past the last pad at 51, so notes that no pad answers are covered
        // too.
        load.kit->note(0, static_cast<std::uint8_t>(36 + i % 20), 90, 1);
        // Blocks of 5000 frames cross the sub-block limit of 4096, while those of 64 stay within
        // one.
        load.kit->render(std::span(l).first(i % 3 == 0 ? 5000 : 64), std::span(r).first(i % 3 == 0 ? 5000 : 64));
        // Every tenth round stops the notes, with the argument alternating: false at i = 9, true
        // at i = 19.
        if (i % 10 == 9) load.kit->all_notes_off(i % 20 == 19);
    }
    EXPECT_EQ(counter.allocations(), 0u);
}
