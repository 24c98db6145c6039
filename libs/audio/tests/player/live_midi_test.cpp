#include "ortle/audio/player/live_midi.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recording_rack.hpp"

namespace ortle::audio {
namespace {

using testing::RackCall;
using testing::RackMessage;
using testing::RecordingRack;

LiveMidiEffect chord(std::int8_t a, std::int8_t b, std::int8_t c, float factor) {
    LiveMidiEffect fx;
    fx.kind = LiveMidiEffect::kChord;
    fx.intervals = {a, b, c};
    fx.chord_velocity = factor;
    return fx;
}
LiveMidiEffect scale(std::uint8_t root, std::uint16_t mask) {
    LiveMidiEffect fx;
    fx.kind = LiveMidiEffect::kScale;
    fx.root = root;
    fx.mask = mask;
    return fx;
}
LiveMidiEffect velocity(float lo, float hi, float curve, float random) {
    LiveMidiEffect fx;
    fx.kind = LiveMidiEffect::kVelocity;
    fx.minimum = lo;
    fx.maximum = hi;
    fx.curve = curve;
    fx.random = random;
    return fx;
}
LiveMidiEffect arpeggiator(std::uint8_t mode, double step, double gate, std::uint8_t octaves = 1) {
    LiveMidiEffect fx;
    fx.kind = LiveMidiEffect::kArpeggiator;
    fx.mode = mode;
    fx.octaves = octaves;
    fx.step_length = step;
    fx.gate = gate;
    return fx;
}
LiveMidiEffect empty() { return LiveMidiEffect{}; }

constexpr std::uint16_t kCMajor = (1 << 0) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7) | (1 << 9) | (1 << 11);

std::vector<LiveNote> notes_of(const LiveNoteList& list) {
    std::vector<LiveNote> out;
    for (const LiveNote& n : list) {
        if (n.key != 255) out.push_back(n);
    }
    return out;
}

TEST(LiveMidiNoteFx, Table) {
    struct Case {
        std::string name;
        std::vector<LiveMidiEffect> records;
        std::uint8_t key, velocity;
        std::vector<LiveNote> expected;
    };
    const std::vector<Case> cases = {
        {"major triad", {chord(4, 7, 0, 0.5f)}, 60, 100, {{60, 100}, {64, 50}, {67, 50}}},
        {"octave out of range", {chord(12, 0, 0, 1.0f)}, 120, 90, {{120, 90}}},
        {"same interval twice", {chord(12, 12, 0, 1.0f)}, 40, 90, {{40, 90}, {52, 90}}},
        {"below zero", {chord(-12, 3, 0, 1.0f)}, 5, 90, {{5, 90}, {8, 90}}},
        {"factor 0 gives 1", {chord(7, 0, 0, 0.0f)}, 60, 90, {{60, 90}, {67, 1}}},
        {"factor 3 gives 127", {chord(7, 0, 0, 3.0f)}, 60, 90, {{60, 90}, {67, 127}}},
        {"four notes at most", {chord(3, 7, 10, 1.0f), chord(14, 0, 0, 1.0f)}, 60, 80,
         {{60, 80}, {63, 80}, {67, 80}, {70, 80}}},
        {"scale down first", {scale(0, kCMajor)}, 61, 70, {{60, 70}}},
        {"scale 66 to 65", {scale(0, kCMajor)}, 66, 70, {{65, 70}}},
        {"in scale stays", {scale(0, kCMajor)}, 64, 70, {{64, 70}}},
        {"scale root D", {scale(2, kCMajor)}, 63, 70, {{62, 70}}},
        {"empty mask keeps", {scale(0, 0)}, 61, 70, {{61, 70}}},
        {"nothing in scale within 6", {scale(0, 1)}, 127, 70, {{127, 70}}},
        {"scale at the top", {scale(0, 1 << 5)}, 127, 70, {{125, 70}}},
        {"chord then scale", {chord(4, 0, 0, 1.0f), scale(0, kCMajor)}, 61, 70, {{60, 70}, {65, 70}}},
        {"velocity identity", {velocity(1, 127, 0, 0)}, 60, 100, {{60, 100}}},
        {"velocity range", {velocity(40, 80, 0, 0)}, 60, 127, {{60, 80}}},
        {"velocity bottom", {velocity(40, 80, 0, 0)}, 60, 1, {{60, 40}}},
        {"velocity curve 1", {velocity(1, 127, 1.0f, 0)}, 60, 64, {{60, 107}}},
        {"velocity curve -1", {velocity(1, 127, -1.0f, 0)}, 60, 64, {{60, 9}}},
        {"velocity clamps", {velocity(100, 300, 0, 0)}, 60, 127, {{60, 127}}},
        {"empty and arpeggiator records", {empty(), arpeggiator(0, 1, 0.5)}, 60, 100, {{60, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t state = 0;
        const auto got = notes_of(live_midi_note_fx(c.records, c.key, c.velocity, state));
        EXPECT_EQ(got, c.expected);
    }
}

// The velocity effect's randomness: the generator runs once per note and its state is kept.
TEST(LiveMidiNoteFx, RandomVelocityAdvancesTheGenerator) {
    std::uint32_t state = 0;
    const std::vector<LiveMidiEffect> records = {chord(4, 7, 0, 1.0f), velocity(1, 127, 0, 20)};
    const auto notes = notes_of(live_midi_note_fx(records, 60, 64, state));
    ASSERT_EQ(notes.size(), 3u);
    std::uint32_t expected = 0;
    for (const LiveNote& n : notes) {
        expected = expected * 1664525u + 1013904223u;
        const double r = double(expected >> 8) / 16777216.0;
        EXPECT_EQ(n.velocity, static_cast<int>(std::round(64.0 + (2 * r - 1) * 20)));
    }
    EXPECT_EQ(state, expected);
}

TEST(LiveMidiPlayer, SetUp) {
    const LivePlayer none = new_live_midi_player({}, 240.0);
    EXPECT_TRUE(none.before.empty());
    EXPECT_TRUE(none.after.empty());
    EXPECT_EQ(none.arpeggiator.kind, LiveMidiEffect::kEmpty);
    EXPECT_TRUE(std::isnan(none.next_step_at));
    EXPECT_EQ(none.note_table[0][0], 255);
    EXPECT_EQ(none.note_table[127][3], 255);
    EXPECT_EQ(none.arp.held_count, 0u);
    EXPECT_EQ(none.arp.rng, 0u);

    const std::vector<LiveMidiEffect> records = {scale(0, kCMajor), arpeggiator(2, 1, 0.5), empty(),
                                                 velocity(1, 127, 0, 0), arpeggiator(0, 2, 0.1)};
    const LivePlayer split = new_live_midi_player(records, 240.0);
    ASSERT_EQ(split.before.size(), 1u);
    EXPECT_EQ(split.before[0].kind, LiveMidiEffect::kScale);
    EXPECT_EQ(split.arpeggiator.kind, LiveMidiEffect::kArpeggiator);
    EXPECT_EQ(split.arpeggiator.mode, 2);
    ASSERT_EQ(split.after.size(), 1u);
    EXPECT_EQ(split.after[0].kind, LiveMidiEffect::kVelocity);

    const std::vector<LiveMidiEffect> plain = {empty(), chord(4, 0, 0, 1), empty()};
    const LivePlayer kept = new_live_midi_player(plain, 120.0);
    EXPECT_EQ(kept.before.size(), 3u);
    EXPECT_EQ(kept.step_unit_ticks, 120.0);
}

struct Sent {
    bool on;
    std::uint8_t key;
    std::uint8_t velocity;
    std::uint64_t frame;
    friend bool operator==(const Sent&, const Sent&) = default;
};

std::vector<Sent> sent(const RecordingRack& rack) {
    std::vector<Sent> out;
    for (const RackMessage& m : rack.messages) {
        if (m.call == RackCall::Note) out.push_back({true, m.data1, m.data2, m.frame});
        if (m.call == RackCall::Midi && m.status == 0x80) out.push_back({false, m.data1, 0, m.frame});
    }
    return out;
}

// Without an arpeggiator notes go out at once, chords released together; a note on of velocity
// 0 releases; a second press of a sounding key releases its notes first; other messages are
// ignored.
TEST(LiveMidiPlayer, DirectNotes) {
    const std::vector<LiveMidiEffect> records = {chord(4, 7, 0, 0.5f)};
    LivePlayer player = new_live_midi_player(records, 240.0);
    RecordingRack rack;
    const LiveMidiTarget target{&rack, 3, 5};
    const std::vector<LiveMidiMessage> press = {{0x90, 60, 100}, {0xB0, 7, 100}, {0xE0, 0, 64}};
    live_midi_block(player, press, 64, false, 0, 0.04, target);
    const std::vector<LiveMidiMessage> again = {{0x93, 60, 90}};
    live_midi_block(player, again, 64, false, 0, 0.04, target);
    // A velocity byte with its top bit set counts by its 7 bits: 0x80 is a release.
    const std::vector<LiveMidiMessage> release = {{0x90, 60, 0x80}};
    live_midi_block(player, release, 64, false, 0, 0.04, target);
    const std::vector<Sent> expected = {
        {true, 60, 100, 0},  {true, 64, 50, 0},  {true, 67, 50, 0},  {false, 60, 0, 0}, {false, 64, 0, 0},
        {false, 67, 0, 0},   {true, 60, 90, 0},  {true, 64, 45, 0},  {true, 67, 45, 0}, {false, 60, 0, 0},
        {false, 64, 0, 0},   {false, 67, 0, 0},
    };
    EXPECT_EQ(sent(rack), expected);
    for (const RackMessage& m : rack.messages) {
        EXPECT_EQ(m.slot, RackSlot{3});
        EXPECT_EQ(m.channel, 5);
    }
}

// The arpeggiator with a step of 240 ticks and gate 0.5: a held chord plays one note every 240
// ticks lasting 120 ticks, across sub-blocks; releasing every key ends the sounding note and the
// next press starts again from step 0.
TEST(LiveMidiPlayer, ArpeggiatorGridAndGate) {
    const std::vector<LiveMidiEffect> records = {arpeggiator(0, 1, 0.5)};
    LivePlayer player = new_live_midi_player(records, 240.0);
    RecordingRack rack;
    const LiveMidiTarget target{&rack, 0, 0};
    // 10 ticks per frame: a 64-frame sub-block covers 640 ticks; run 24-frame sub-blocks (240
    // ticks) so that every event lands in its own call.
    const double tpf = 10.0;
    const std::vector<LiveMidiMessage> chord_on = {{0x90, 64, 90}, {0x90, 60, 80}, {0x90, 67, 70}};
    double position = 0;
    for (int block = 0; block < 8; ++block) {
        rack.frame = static_cast<std::uint64_t>(position);
        live_midi_block(player, block == 0 ? std::span<const LiveMidiMessage>(chord_on) : std::span<const LiveMidiMessage>{},
                        12, true, position, tpf, target);
        position += 120;
    }
    const std::vector<Sent> expected = {
        {true, 60, 80, 0},    {false, 60, 0, 120}, {true, 64, 90, 240}, {false, 64, 0, 360},
        {true, 67, 70, 480},  {false, 67, 0, 600}, {true, 60, 80, 720}, {false, 60, 0, 840},
    };
    EXPECT_EQ(sent(rack), expected);
    EXPECT_EQ(player.arp.step, 4u);

    // Releasing every key: the sounding note ends and the counter restarts.
    rack.clear();
    rack.frame = 0;
    live_midi_block(player, std::span<const LiveMidiMessage>{}, 12, true, position, tpf, target);  // 960: a step
    position += 120;
    const std::vector<LiveMidiMessage> chord_off = {{0x80, 64, 0}, {0x80, 60, 0}, {0x80, 67, 0}};
    live_midi_block(player, chord_off, 12, true, position, tpf, target);
    EXPECT_EQ(sent(rack), (std::vector<Sent>{{true, 64, 90, 0}, {false, 64, 0, 0}}));
    EXPECT_EQ(player.arp.step, 0u);
    EXPECT_FALSE(player.sounding);
    EXPECT_TRUE(std::isnan(player.next_step_at));

    // A new press off the grid plays at once (a fresh start) and continues on the grid.
    rack.clear();
    position = 1210;
    const std::vector<LiveMidiMessage> one = {{0x90, 62, 100}};
    live_midi_block(player, one, 64, true, position, tpf, target);  // up to 1850
    // Steps at 1210 (at once), then on the grid at 1440 and 1680; each ends 120 ticks later.
    EXPECT_EQ(sent(rack), (std::vector<Sent>{{true, 62, 100, 0}, {false, 62, 0, 0}, {true, 62, 100, 0},
                                             {false, 62, 0, 0}, {true, 62, 100, 0}, {false, 62, 0, 0}}));
    EXPECT_EQ(player.next_step_at, 1920.0);
}

// While the transport stands the arpeggiator runs on its own clock; starting the transport
// reschedules onto the song's grid.
TEST(LiveMidiPlayer, IdleClockAndTransportChange) {
    const std::vector<LiveMidiEffect> records = {arpeggiator(0, 1, 0.25)};
    LivePlayer player = new_live_midi_player(records, 240.0);
    RecordingRack rack;
    const LiveMidiTarget target{&rack, 0, 0};
    const std::vector<LiveMidiMessage> on = {{0x90, 60, 100}};
    live_midi_block(player, on, 64, false, 5000.0, 1.0, target);
    EXPECT_EQ(player.idle_clock, 64.0);
    EXPECT_EQ(sent(rack).size(), 2u);  // the first step at once, at idle clock 0, and its end at 60
    for (int i = 0; i < 4; ++i) live_midi_block(player, {}, 64, false, 5000.0, 1.0, target);
    EXPECT_EQ(player.idle_clock, 320.0);
    // Steps at 0 and 240, their note-offs at 60 and 300.
    EXPECT_EQ(sent(rack).size(), 4u);
    rack.clear();
    live_midi_block(player, {}, 64, true, 1000.0, 1.0, target);
    // Rescheduled: the sounding-free player snaps 1000 up to the grid (1200): nothing before 1064.
    EXPECT_TRUE(sent(rack).empty());
    EXPECT_EQ(player.next_step_at, 1200.0);
}

// A tick rate or position too large for the step grid (the grid cannot advance at 1e20 ticks)
// still returns, having fired a bounded number of events.
TEST(LiveMidiPlayer, ExtremeClocksReturn) {
    const std::vector<LiveMidiEffect> records = {arpeggiator(0, 1, 0.5)};
    for (const auto& [position, tpf] : {std::pair{0.0, 1e300}, std::pair{1e20, 1.0}, std::pair{0.0, static_cast<double>(INFINITY)}}) {
        LivePlayer player = new_live_midi_player(records, 240.0);
        RecordingRack rack;
        const std::vector<LiveMidiMessage> on = {{0x90, 60, 100}};
        live_midi_block(player, on, 64, true, position, tpf, {&rack, 0, 0});
        EXPECT_LE(rack.messages.size(), 512u);
    }
}

// A 33rd held key is ignored; the same key twice is held once.
TEST(LiveMidiPlayer, AtMost32HeldNotes) {
    const std::vector<LiveMidiEffect> records = {arpeggiator(3, 1, 0.5)};
    LivePlayer player = new_live_midi_player(records, 240.0);
    RecordingRack rack;
    std::vector<LiveMidiMessage> presses;
    for (std::uint8_t k = 0; k < 33; ++k) presses.push_back({0x90, static_cast<std::uint8_t>(40 + k), 100});
    live_midi_block(player, presses, 1, false, 0, 0.0, {&rack, 0, 0});
    EXPECT_EQ(player.arp.held_count, 32u);
    EXPECT_EQ(player.arp.held[31].note, 71);
    const std::vector<LiveMidiMessage> more = {{0x80, 40, 0}, {0x90, 41, 100}};
    live_midi_block(player, more, 1, false, 0, 0.0, {&rack, 0, 0});
    EXPECT_EQ(player.arp.held_count, 31u);  // 40 gone; 41 released and held again, at the end
    EXPECT_EQ(player.arp.held[30].note, 41);
}

TEST(TrackSettingMessage, Table) {
    struct Case {
        std::string name;
        std::uint32_t setting;
        std::vector<RackMessage> expected;  // slot, status, data1, data2
    };
    const auto msg = [](RackSlot slot, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
        RackMessage m;
        m.slot = slot;
        m.channel = 4;
        m.status = status;
        m.data1 = d1;
        m.data2 = d2;
        return m;
    };
    const std::vector<Case> cases = {
        {"pan", 1 | (64 << 8), {msg(2, 0xB0, 10, 64)}},
        {"pan capped", 1 | (200 << 8), {msg(2, 0xB0, 10, 127)}},
        {"reverb", 2 | (40 << 8), {msg(2, 0xB0, 91, 40)}},
        {"chorus", 3 | (30 << 8), {msg(2, 0xB0, 93, 30)}},
        {"modulation", 4 | (20 << 8), {msg(2, 0xB0, 1, 20)}},
        {"bend +1200", 5 | (1200u << 16), {msg(std::nullopt, 0xE0, 0, 96)}},
        {"bend -2400", 5 | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(-2400)) << 16),
         {msg(std::nullopt, 0xE0, 0, 0)}},
        {"bend +4800 clamps", 5 | (4800u << 16), {msg(std::nullopt, 0xE0, 127, 127)}},
        {"controller", 6 | (74 << 8) | (99 << 16), {msg(2, 0xB0, 74, 99)}},
        {"controller capped", 6 | (200 << 8) | (250 << 16), {msg(2, 0xB0, 127, 127)}},
        {"program", 0 | (5 << 8), {msg(2, 0xC0, 5, 0)}},
        {"program with bank", 9 | (5 << 8) | (1 << 16) | (2u << 24), {msg(std::nullopt, 0xB0, 0, 2), msg(2, 0xC0, 5, 0)}},
        {"program masked", 0 | (200 << 8), {msg(2, 0xC0, 72, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRack rack;
        track_setting_message(rack, 2, 4, c.setting);
        ASSERT_EQ(rack.messages.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(rack.messages[i].slot, c.expected[i].slot);
            EXPECT_EQ(rack.messages[i].channel, 4);
            EXPECT_EQ(rack.messages[i].status, c.expected[i].status);
            EXPECT_EQ(rack.messages[i].data1, c.expected[i].data1);
            EXPECT_EQ(rack.messages[i].data2, c.expected[i].data2);
        }
    }
}

TEST(VelocityScale, Table) {
    struct Case {
        std::uint8_t velocity;
        float db;
        std::uint8_t expected;
    };
    for (const Case c : {Case{100, -6.0f, 71}, Case{100, 0.0f, 100}, Case{127, 0.0f, 127}, Case{100, 6.0f, 141 > 127 ? 127 : 141},
                         Case{64, 12.0f, 127}, Case{1, -40.0f, 0}, Case{90, -1.0f, 85}, Case{100, NAN, 0},
                         Case{100, 3.0f, 119}, Case{64, -6.0f, 45}, Case{127, 6.0f, 127}, Case{100, -60.0f, 3}}) {
        EXPECT_EQ(velocity_scale(c.velocity, c.db), c.expected) << int(c.velocity) << " " << c.db;
    }
}

// Every velocity 0–255 against the exact scale, for the gains −60..+12 dB in 0.5 dB steps and
// 0.001 dB either side of each. The rule is single precision, v · 10^(g / 40) rounded half away
// from zero: g / 40 is rounded to float (half a unit, 2^-24 of the quotient, which moves 10^(g/40)
// by ln(10) · |g| / 40 · 2^-24 of itself), powf is within one unit (2^-23) and the product by v
// within half of one (2^-24). The reference is the same power in double, off by some 2^-52. A
// velocity must be the exact product rounded, or, where the exact product lies within that
// rounding of a half, either neighbour; no libm or numpy result is taken as exact.
TEST(VelocityScale, IsTheExactScaleRoundedWithinSinglePrecision) {
    std::size_t gains = 0, wrong = 0, either = 0;
    for (int i = 0; i < 145; ++i) {
        const float g0 = -60.0f + 0.5f * static_cast<float>(i);
        for (const float g : {g0, g0 + 0.001f, g0 - 0.001f}) {
            ++gains;
            const double scale = std::pow(10.0, static_cast<double>(g) / 40.0);
            const double relative = (std::log(10.0) * std::fabs(static_cast<double>(g)) / 40.0 + 3.0) * 0x1p-24 + 0x1p-45;
            for (unsigned v = 0; v < 256; ++v) {
                const double exact = v * scale;
                const auto rounded = [](double x) { return static_cast<unsigned>(std::clamp(std::round(x), 0.0, 127.0)); };
                const unsigned low = g == 0.0f ? v : rounded(exact * (1.0 - relative));
                const unsigned high = g == 0.0f ? v : rounded(exact * (1.0 + relative));
                either += low != high;
                const unsigned ours = velocity_scale(static_cast<std::uint8_t>(v), g);
                if ((ours < low || ours > high) && ++wrong <= 10)
                    ADD_FAILURE() << "v " << v << " g " << g << ": exact " << exact << ", ours " << ours;
            }
        }
    }
    EXPECT_EQ(gains, 145u * 3u);
    EXPECT_EQ(wrong, 0u);
    // The rounding leaves a choice only for products within a few parts in 10^7 of a half: the
    // other velocities, all but a few in 10^4 of them, must be the exact product rounded.
    EXPECT_LT(either * 1000, gains * 256);
}

}  // namespace
}  // namespace ortle::audio
