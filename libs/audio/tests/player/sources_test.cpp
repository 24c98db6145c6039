/*
 * Renders silence, a sample buffer tied to the transport and an outside MIDI port behind the rack,
 * and compares the exact floats or bytes that come out. Where silence is expected, the buffers
 * first hold other values, so a zero read back was written by the render. The player's position
 * moves on with each render while playing, so the order of locate and render calls matters. The
 * sound font slot belongs to the whole process, and its setters therefore run in a child.
 */
#include "ortle/audio/player/sources.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

#include "alloc_counter.hpp"
#include "fake_midi_ports.hpp"
#include "ortle/audio/player/source_rack.hpp"

namespace ortle::audio {
namespace {

TEST(Sources, SilentSourceRendersZerosAndNeverSleeps) {
    Owned<Instrument> s = new_silent_source();
    std::vector<float> left(64, 1.0f), right(64, -1.0f), in(64, 0.5f);
    // Neither a note nor raw MIDI may make it sound, and the 0.5 input passed further down must
    // not leak into the output.
    s->note(0, 60, 100, 0);
    s->handle_midi(0, 0x90, 60, 100);
    s->render(left, right);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    left.assign(64, 1.0f);
    s->render_with_input(left, right, in, in);
    EXPECT_EQ(left, std::vector<float>(64, 0.0f));
    EXPECT_FALSE(s->is_idle());
    EXPECT_EQ(s->latency(), 0u);
}

TEST(Sources, SamplePlayerFollowsTheTransport) {
    // Each sample holds its own index, which a float stores exactly at this size. Locating to 1.5
    // s gives 1.5 × 48000 = 72000, so ten samples remain: one render of 8 takes 72000 to 72007,
    // and the next takes 72008 and 72009 and then zeros.
    std::vector<float> samples(72010);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
    SamplePlayer player(shared_resampled(samples, samples.size(), 48000, 48000));
    std::vector<float> left(8, 9.0f), right(8, 9.0f);
    player.render(left, right);  // not started: silence
    EXPECT_EQ(left, std::vector<float>(8, 0.0f));
    player.locate(true, 1.5);
    EXPECT_EQ(player.position(), 72000u);
    player.render(left, right);
    EXPECT_EQ(left[0], 72000.0f);
    EXPECT_EQ(right[7], 72007.0f);
    player.render(left, right);  // past the end: silence while the transport plays on
    EXPECT_EQ(left[1], 72009.0f);
    EXPECT_EQ(left[2], 0.0f);
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(player.position(), 72016u);
    player.locate(false, 3.0);
    player.render(left, right);
    EXPECT_EQ(left, std::vector<float>(8, 0.0f));
    struct Case {
        double seconds;
        std::uint64_t position;
    };
    // Times round to the nearest frame: 0.0000104 s × 48000 is 0.4992 and gives 0, while 0.0000105
    // s gives 0.504 and so 1. Negative times clamp to 0 and huge ones to the largest position.
    const Case starts[] = {{-2.0, 0}, {0.0000104, 0}, {0.0000105, 1}, {1e30, std::numeric_limits<std::uint64_t>::max()}};
    for (const Case& c : starts) {
        player.locate(true, c.seconds);
        EXPECT_EQ(player.position(), c.position) << c.seconds;
    }
    player.render(left, right);  // at the largest position: silence, no wrap
    EXPECT_EQ(left, std::vector<float>(8, 0.0f));
    EXPECT_EQ(player.position(), std::numeric_limits<std::uint64_t>::max());
}

TEST(Sources, SharedResampledKeepsWholeSeconds) {
    std::vector<float> second(48000);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<float>(i % 100) / 100.0f;
    const SampleBuffer down = shared_resampled(second, second.size(), 48000, 44100);
    EXPECT_EQ(down.samples->size(), 44100u);  // ⌊48000 / (48000 / 44100)⌋ in doubles would be 44099
    EXPECT_EQ(down.rate, 44100.0);
    const SampleBuffer same = shared_resampled(second, second.size(), 48000, 48000);
    EXPECT_EQ(*same.samples, second);
    // 100 samples at twice the rate become 200. Output 3 falls at source position 1.5, halfway
    // between 0.01 and 0.02, hence 0.015.
    const SampleBuffer part = shared_resampled(second, 100, 48000, 96000);
    ASSERT_EQ(part.samples->size(), 200u);
    EXPECT_FLOAT_EQ((*part.samples)[3], 0.015f);
    EXPECT_TRUE(shared_resampled(second, 0, 48000, 44100).samples->empty());
    EXPECT_EQ(shared_resampled(second, 1000000, 48000, 24000).samples->size(), 24000u);  // the count is capped
}

// Both pointers share ownership with a plain int, so no SoundFont is ever built, read or
// destroyed. After the refused set, a count of 2 means that only second and second_owner still
// hold the int.
TEST(Sources, TheSharedSoundFontSlotIsSetOnce) {
    // The slot is the process's: try it in a child so the other tests see an empty one.
    EXPECT_EXIT(
        {
            auto first_owner = std::make_shared<int>(1);
            auto second_owner = std::make_shared<int>(2);
            // Stand-ins: the slot only keeps and hands out references.
            std::shared_ptr<const SoundFont> first(first_owner, reinterpret_cast<const SoundFont*>(first_owner.get()));
            std::shared_ptr<const SoundFont> second(second_owner,
                                                    reinterpret_cast<const SoundFont*>(second_owner.get()));
            bool ok = shared_soundfont() == nullptr;
            set_shared_soundfont(nullptr);
            ok = ok && shared_soundfont() == nullptr;
            set_shared_soundfont(first);
            set_shared_soundfont(second);
            ok = ok && shared_soundfont() == first && second.use_count() == 2;  // the refused copy was dropped
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The child's sets stayed in its own process.
    EXPECT_EQ(shared_soundfont(), nullptr);
}

TEST(Sources, RenderingAllocatesNothing) {
    SamplePlayer player(shared_resampled(std::vector<float>(1000, 0.5f), 1000, 48000, 48000));
    Owned<Instrument> silent = new_silent_source();
    std::vector<float> left(256), right(256);
    player.locate(true, 0.0);
    // Counting starts after the player, source and buffers exist, since building them allocates.
    base::testing::AllocationCounter counter;
    // Ten blocks of 256 run past the 1000 samples in the fourth, so playing, the end and the
    // silence after it are all counted.
    for (int i = 0; i < 10; ++i) {
        player.render(left, right);
        silent->render(left, right);
    }
    const auto font = shared_soundfont();
    EXPECT_EQ(counter.allocations(), 0u);
}

// A track slot that plays an outside instrument: what the rack sends the slot leaves by the port,
// on the forced channel; a port that is not there gives the port code's own text.
TEST(Sources, MidiOutSourcePlaysThroughItsPort) {
    auto ports = std::make_shared<testing::FakeMidiPorts>(testing::FakeMidiPortsSpec{.outputs = {"USB MIDI 1", "Loop"}});
    // Forced channel 3 turns status 0x90 into 0x93, and note 60 at velocity 100 reads 3C 64 in
    // hex.
    auto source = make_midi_out_source(*ports, "Loop", std::uint8_t{3});
    ASSERT_TRUE(source) << source.error();
    SourceRack rack([] { return new_silent_source(); }, std::make_shared<RackMeters>());
    rack.rack_set_source(1, *source);
    rack.rack_note(std::uint16_t{1}, 0, 60, 100);
    ASSERT_TRUE(ports->wait_for("send 93 3C 64"));
    rack.rack_midi(std::uint16_t{0}, 0, 0x90, 61, 100);  // another slot: not this port
    rack.rack_midi(std::uint16_t{1}, 9, 0x90, 36, 90);   // drums keep channel 9
    EXPECT_TRUE(ports->wait_for("send 99 24 5A"));
    // The drum note was sent after the one for slot 0, so once it has arrived the full byte list
    // can show that note 61 did not reach this port.
    EXPECT_EQ(ports->sent_bytes(), (std::vector<std::uint8_t>{0x93, 60, 100, 0x99, 36, 90}));

    // An unknown name comes back as an error value that lists the ports on offer.
    auto missing = make_midi_out_source(*ports, "Synth", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "MIDI port \"Synth\" isn't connected. Available: USB MIDI 1, Loop.");
}

}  // namespace
}  // namespace ortle::audio
