/*
 * Checks a rack of instrument slots by driving it directly, without a device or engine. Sources
 * and chains are handed over through in-out owners: a call takes what the owner holds and leaves
 * behind what the slot held before, so most tests keep a raw pointer from before the call to
 * recognise the object afterwards. Results are then read from the rendered blocks, from the shared
 * meter cells and from logs that the test instruments and effects fill. Sleeping, input routing
 * and allocation are covered in the same way, with block sizes and levels chosen so that the sums
 * can be done by hand.
 */
#include "ortle/audio/player/source_rack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "alloc_counter.hpp"
#include "ortle/audio/graph/render_thread.hpp"
#include "test_chain.hpp"
#include "test_instrument.hpp"

namespace ortle::audio {
namespace {

using testing::InstrumentLog;
using testing::test_instrument;

// The factory lambda captures this rig's address, so a rig must stay where it was built and not be
// copied or moved. The counter and the meters are declared before the rack because members are
// initialised in that order and the rack uses both. Default sources have level 0 and so add
// nothing to the sums the tests expect.
struct RackRig {
    std::shared_ptr<RackMeters> meters = std::make_shared<RackMeters>();
    int defaults_made = 0;
    SourceRack rack{[this] {
                        ++defaults_made;
                        return test_instrument({.level = 0.0f});
                    },
                    meters};
};

// Both buffers start at 9.0, so a rack that added to the block instead of overwriting it would
// give visibly wrong samples.
std::pair<std::vector<float>, std::vector<float>> render(SourceRack& rack, std::size_t frames) {
    std::vector<float> left(frames, 9.0f), right(frames, 9.0f);
    rack.rack_render(left, right);
    return {left, right};
}

float cell(PeakCell& c) { return c.peek(); }

TEST(SourceRack, SlotsFillWithDefaultsAndResizeClamps) {
    RackRig r;
    auto log = std::make_shared<InstrumentLog>();
    Owned<Instrument> s = test_instrument({.level = 0.5f, .log = log});
    Instrument* raw = s.get();
    // Setting slot 3 of an empty rack grows it to four slots. The factory fills 0, 1 and 2 only,
    // because slot 3 takes the given source directly, hence a count of 3 and not 4.
    r.rack.rack_set_source(3, s);
    EXPECT_EQ(r.rack.size(), 4u);
    EXPECT_EQ(r.defaults_made, 3);
    EXPECT_EQ(r.rack.source(3), raw);
    EXPECT_FALSE(s);  // no source was in slot 3 before
    Owned<Instrument> far = test_instrument({});
    // Slots run from 0 to 63, so 64 is the first index that is refused; the rack does not grow for
    // it either.
    r.rack.rack_set_source(64, far);
    EXPECT_TRUE(far);  // refused: still the caller's
    EXPECT_EQ(r.rack.size(), 4u);
    // Replacing hands the old source back.
    Owned<Instrument> again = test_instrument({});
    r.rack.rack_set_source(3, again);
    EXPECT_EQ(again.get(), raw);

    r.rack.rack_resize(100);
    EXPECT_EQ(r.rack.size(), 64u);
    r.rack.rack_resize(0);
    EXPECT_EQ(r.rack.size(), 0u);
    // Asking for a chain beyond the end gives null, even when the rack has no slots at all.
    EXPECT_EQ(r.rack.chain(0), nullptr);
}

// A resize hands its sources to the slots without one in slot order, kept slots first, and new
// slots then take the factory's (none for a rack without one, as the engine's has none); the
// sources left over stay with the caller.
TEST(SourceRack, EmptySlotsTakeTheSourcesHandedInFirst) {
    std::vector<std::size_t> all_slots(kRackSlots);
    std::iota(all_slots.begin(), all_slots.end(), std::size_t{0});
    struct Case {
        const char* what;
        std::size_t before;              // slots before the resize
        std::vector<std::size_t> empty;  // of those, the slots without a source
        std::size_t resize_to;
        std::size_t handed;
        bool factory;
        std::vector<std::size_t> taking;  // the slots that take the handed sources, in order
        int defaults_made;                // by the factory
    };
    // In "empty kept slots first", a rack of four with 1 and 3 empty grows to six with four
    // sources: 1 and 3 are served first, then the new slots 4 and 5, which leaves the factory
    // nothing to do. In "an empty slot past the new end" slot 3 is dropped by the resize to three,
    // so only slot 1 takes a source and the other three stay in the caller's vector.
    const std::vector<Case> cases = {
        {"growing by three with three", 1, {}, 4, 3, true, {1, 2, 3}, 0},
        {"growing by three with one", 1, {}, 4, 1, true, {1}, 2},
        {"growing by one with three", 3, {}, 4, 3, true, {3}, 0},
        {"not growing", 4, {}, 4, 2, true, {}, 0},
        {"shrinking", 4, {}, 2, 2, true, {}, 0},
        {"past the last slot", 0, {}, 90, 64, true, all_slots, 0},
        {"empty kept slots first", 4, {1, 3}, 6, 4, true, {1, 3, 4, 5}, 0},
        {"an empty slot past the new end", 4, {1, 3}, 3, 4, true, {1}, 0},
        {"no factory: the rest stay empty", 1, {}, 4, 1, false, {1}, 0},
        {"no factory, empty slots and too few", 3, {0, 2}, 5, 2, false, {0, 2}, 0},
    };
    const auto contains = [](const std::vector<std::size_t>& list, std::size_t slot) {
        return std::find(list.begin(), list.end(), slot) != list.end();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int defaults_made = 0;
        // Left empty when the case has no factory, which gives a rack that cannot make sources of
        // its own.
        SourceFactory factory;
        if (c.factory) {
            factory = [&defaults_made] {
                ++defaults_made;
                return test_instrument({});
            };
        }
        SourceRack rack(factory, std::make_shared<RackMeters>());
        // Slot by slot, so that the factory fills nothing in between.
        for (std::size_t slot = 0; slot < c.before; ++slot) {
            Owned<Instrument> source = contains(c.empty, slot) ? nullptr : test_instrument({});
            rack.rack_set_source(slot, source);
        }
        // Counting restarts here so that the figure compared below belongs to the resize alone.
        defaults_made = 0;
        std::vector<Owned<Instrument>> handed;
        // The addresses are noted before the resize, since afterwards a taken entry of the handed
        // list is null.
        std::vector<const Instrument*> raw;
        for (std::size_t i = 0; i < c.handed; ++i) {
            handed.push_back(test_instrument({}));
            raw.push_back(handed.back().get());
        }
        rack.rack_resize(c.resize_to, handed);
        EXPECT_EQ(rack.size(), std::min<std::size_t>(c.resize_to, kRackSlots));
        EXPECT_EQ(defaults_made, c.defaults_made);
        for (std::size_t i = 0; i < c.handed; ++i) {
            if (i < c.taking.size()) {
                EXPECT_FALSE(handed[i]) << i;
                EXPECT_EQ(rack.source(c.taking[i]), raw[i]) << i;
            } else {
                EXPECT_EQ(handed[i].get(), raw[i]) << i;  // still the caller's
            }
        }
        // Every other slot: a source where it had one or the factory made one, else none.
        for (std::size_t slot = 0; slot < rack.size(); ++slot) {
            if (contains(c.taking, slot)) continue;
            const bool had = slot < c.before && !contains(c.empty, slot);
            // For "growing by three with one", slot 0 kept its source and slot 1 is skipped as a
            // taker, while 2 and 3 must hold factory sources. The same sizes without a factory
            // expect null in 2 and 3.
            EXPECT_EQ(rack.source(slot) != nullptr, had || (slot >= c.before && c.factory)) << slot;
        }
    }
}

TEST(SourceRack, ShrinkingHandsTheDroppedSourcesAndChainsBack) {
    auto ring = SpscRing<Released>::make(16);
    ASSERT_TRUE(ring);
    // The sink takes the producer end and the test keeps the consumer end. The rack is given only
    // the sink's address, so the sink is declared before the rack and outlives it.
    ReleaseSink sink(std::move(ring->producer));
    auto meters = std::make_shared<RackMeters>();
    SourceRack rack([] { return test_instrument({}); }, meters, &sink);
    rack.rack_resize(3);
    Owned<EffectChain> chain = testing::one_effect_chain({});
    rack.rack_set_chain(2, chain);
    // Going from three slots to one drops slots 1 and 2: their two factory sources and the chain
    // set on slot 2 go to the ring.
    rack.rack_resize(1);
    EXPECT_EQ(ring->consumer.item_count(), 3u);  // two sources and one chain; empty chain slots are nothing
    std::size_t sources = 0, chains = 0;
    while (auto item = ring->consumer.pop()) {
        sources += std::holds_alternative<Owned<Instrument>>(*item);
        chains += std::holds_alternative<Owned<EffectChain>>(*item);
    }
    EXPECT_EQ(sources, 2u);
    EXPECT_EQ(chains, 1u);
}

TEST(SourceRack, SilentSlotsSleepAndWakeOnAnyMessage) {
    RackRig r;
    auto sleepy_log = std::make_shared<InstrumentLog>();
    auto awake_log = std::make_shared<InstrumentLog>();
    // The render count is still kept with recording off, and it is the only figure these two logs
    // are read for.
    sleepy_log->record = awake_log->record = false;
    Owned<Instrument> sleepy = test_instrument({.is_idle = true, .log = sleepy_log});
    Owned<Instrument> awake = test_instrument({.is_idle = false, .log = awake_log});
    r.rack.rack_set_source(0, sleepy);
    r.rack.rack_set_source(1, awake);
    const std::size_t block = 4000;
    for (int i = 0; i < 120; ++i) render(r.rack, block);  // 480000 frames
    EXPECT_EQ(r.rack.idle_frames(0), 480000u);
    EXPECT_EQ(r.rack.idle_frames(1), 0u);
    const int renders = sleepy_log->renders;
    // 120 blocks of 4000 frames were enough to put the idle source to sleep, so block 121 must
    // raise only the other source's count.
    render(r.rack, block);
    EXPECT_EQ(sleepy_log->renders, renders);       // asleep
    EXPECT_EQ(awake_log->renders, 121);            // never sleeps
    r.rack.rack_note(0, 0, 60, 100);
    render(r.rack, block);
    EXPECT_EQ(sleepy_log->renders, renders + 1);  // woken
    // Each of the other messages wakes it too.
    const std::vector<void (*)(SourceRack&)> wakers = {
        [](SourceRack& k) { k.rack_midi(0, 0, 0xB0, 7, 100); },
        [](SourceRack& k) { k.rack_midi(std::nullopt, 0, 0xB0, 7, 100); },
        [](SourceRack& k) { k.rack_note(std::nullopt, 0, 60, 1); },
        [](SourceRack& k) { k.rack_set_param(0, 0, testing::test_param("gain"), 1.0f); },
        [](SourceRack& k) { k.rack_set_bypass(0, 0, true); },
        [](SourceRack& k) {
            Owned<EffectChain> c = testing::one_effect_chain({});
            k.rack_set_chain(0, c);
        },
    };
    // Every waker has to start from a sleeping slot, because the one before it set the idle count
    // back to 0. The assertion on the idle frames makes sure of that; without it a slot that never
    // slept would pass the check for 0.
    for (auto wake : wakers) {
        for (int i = 0; i < 121; ++i) render(r.rack, block);
        ASSERT_GE(r.rack.idle_frames(0), kRackSleepFrames);
        wake(r.rack);
        EXPECT_EQ(r.rack.idle_frames(0), 0u);
    }
    // An effect that is not ready, or that does not allow sleeping (a plug-in bridge), keeps the slot awake.
    for (const testing::TestEffectOptions& options : {testing::TestEffectOptions{.ready = false},
                                                     testing::TestEffectOptions{.may_sleep = false}}) {
        Owned<EffectChain> busy = testing::one_effect_chain(options);
        r.rack.rack_set_chain(0, busy);
        // 130 blocks are 520000 frames, more than the 480000 after which this same idle source
        // slept above, so only the chain can be what keeps the count at 0.
        for (int i = 0; i < 130; ++i) render(r.rack, block);
        EXPECT_EQ(r.rack.idle_frames(0), 0u);
    }
}

TEST(SourceRack, MixMetersMaskAndHook) {
    RackRig r;
    for (std::uint16_t i = 0; i < 6; ++i) {
        Owned<Instrument> s = test_instrument({.level = 0.125f * static_cast<float>(i + 1)});
        r.rack.rack_set_source(i, s);
    }
    // A set bit switches that slot's meter off. It does not mute the slot: slot 5 still counts in
    // the mix below.
    r.rack.rack_set_meter_mask(1u << 5);
    struct Taken {
        std::size_t slot = 2;
        int asked = 0;
    } taken;
    std::vector<float> left(64), right(64);
    // The hook is asked once for each slot, the masked one included, and returning true keeps that
    // slot's sound out of the mix. It is a plain function pointer, so its state travels through
    // the context argument.
    r.rack.rack_render_with_hook(left, right,
                                 [](void* context, std::size_t slot, std::span<const float>, std::span<const float>) {
                                     auto* t = static_cast<Taken*>(context);
                                     ++t->asked;
                                     return slot == t->slot;
                                 },
                                 &taken);
    EXPECT_EQ(taken.asked, 6);
    // Slots 0..5 give 0.125 … 0.75; slot 2 (0.375) is taken by the hook.
    const float expected = 0.125f + 0.25f + 0.5f + 0.625f + 0.75f;
    // The sum is 2.25: all six levels make 2.625, less the 0.375 that the hook took.
    EXPECT_FLOAT_EQ(left[0], expected);
    EXPECT_FLOAT_EQ(right[63], expected);
    // Each slot has two neighbouring cells, left at twice the slot number and right after it, so
    // slot 2 is at 4 and slot 5 at 10 and 11.
    EXPECT_FLOAT_EQ(cell(r.meters->output[4]), 0.375f);  // the taken slot still shows its level
    EXPECT_EQ(cell(r.meters->output[10]), 0.0f);          // slot 5 is masked
    EXPECT_EQ(cell(r.meters->output[11]), 0.0f);
    EXPECT_FLOAT_EQ(cell(r.meters->output[8]), 0.625f);
    const std::uint64_t total = take_rack_counters(*r.meters);
    // The low 32 bits carry the mix peak as the bit pattern of a float. Taking the counters also
    // clears them, so a second take gives 0.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(static_cast<std::uint32_t>(total)), expected);
    EXPECT_EQ(take_rack_counters(*r.meters), 0u);
}

// Renders the same samples into both channels at every call (as many as the block takes).
class PatternInstrument final : public Instrument {
public:
    explicit PatternInstrument(std::vector<float> samples) : samples_(std::move(samples)) {}
    void handle_midi(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void render(std::span<float> left, std::span<float> right) override {
        // Each call starts again at the first sample. A longer block is filled up with zeros, and
        // a shorter one cuts the pattern off.
        for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = i < samples_.size() ? samples_[i] : 0.0f;
    }
    void all_notes_off(bool) override {}

private:
    std::vector<float> samples_;
};

// A slot's meter shows the largest magnitude of its block wherever in the block it falls (the
// blocks are measured four samples at a time and the rest one by one), its sign and NaN samples
// before or after it ignored.
TEST(SourceRack, SlotMeterReadsTheLargestMagnitude) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> samples;
        float peak;
    };
    // Measured four at a time, samples 0 and 4 fall in the same lane. The two cases with NaN in
    // the peak's lane therefore put NaN and 0.8 at those indices, once in each order, because a
    // plain maximum can lose its value to NaN depending on the order of its operands. Ten samples
    // leave 8 and 9 for the single steps, and three never fill a group of four.
    const std::vector<Case> cases = {
        {"one sample", {-0.25f}, 0.25f},
        {"in the first four", {0.1f, -0.7f, 0.2f, 0.3f, 0.1f, 0.1f, 0.1f, 0.1f}, 0.7f},
        {"in the second four", {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, -0.6f, 0.2f}, 0.6f},
        {"in the rest after eight", {0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.1f, 0.2f, 0.1f, -0.9f}, 0.9f},
        {"only a rest of three", {0.1f, 0.5f, -0.2f}, 0.5f},
        {"NaN before the peak in its lane", {nan, 0.1f, 0.1f, 0.1f, 0.8f, 0.1f, 0.1f, 0.1f}, 0.8f},
        {"NaN after the peak in its lane", {0.8f, 0.1f, 0.1f, 0.1f, nan, 0.1f, 0.1f, 0.1f}, 0.8f},
        {"NaN in the rest", {0.1f, 0.1f, 0.1f, 0.4f, 0.1f, nan}, 0.4f},
        {"every lane NaN but one", {nan, nan, 0.3f, nan, nan, nan, nan, nan}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case, so that no peak is left in the cells from the case before.
        RackRig r;
        Owned<Instrument> s(std::make_unique<PatternInstrument>(c.samples));
        r.rack.rack_set_source(0, s);
        std::vector<float> left(c.samples.size()), right(c.samples.size());
        r.rack.rack_render(left, right);
        EXPECT_EQ(cell(r.meters->output[0]), c.peak);
        EXPECT_EQ(cell(r.meters->output[1]), c.peak);
    }
}

TEST(SourceRack, TempoBypassLatencyAndTransport) {
    RackRig r;
    auto log = std::make_shared<testing::EffectLog>();
    std::vector<std::unique_ptr<Effect>> effects;
    effects.push_back(testing::test_effect({.latency = 15, .log = log}));
    effects.push_back(testing::test_effect({.latency = 100}));
    Owned<EffectChain> chain = testing::owned_chain(std::move(effects));
    // The owner gives the chain up to the slot in the next call; this pointer is how the test
    // still reaches the fade counters.
    EffectChain* c = chain.get();
    r.rack.rack_set_chain(1, chain);
    EXPECT_EQ(log->tempos, std::vector<float>{120.0f});  // the chain hears the rack's tempo first
    // A change of 0.005 is too small to be passed on to the effects, while the step to 121 is.
    r.rack.rack_set_tempo(120.005f);
    EXPECT_EQ(log->tempos.size(), 1u);
    r.rack.rack_set_tempo(121.0f);
    EXPECT_EQ(log->tempos, (std::vector<float>{120.0f, 121.0f}));
    EXPECT_EQ(r.rack.tempo(), 121.0f);

    r.rack.rack_set_bypass(1, 0, true);
    // Puts the fade midway by hand. Flipping the bypass then mirrors the counter within 480: 480 -
    // 100 = 380, and flipping again gives 480 - 380 = 100.
    c->fade[0] = 100;
    r.rack.rack_set_bypass(1, 0, false);
    EXPECT_EQ(c->fade[0], 380u);
    r.rack.rack_set_bypass(1, 0, true);
    EXPECT_EQ(c->fade[0], 100u);
    r.rack.rack_set_bypass(1, 0, true);  // the same flag changes nothing
    EXPECT_EQ(c->fade[0], 100u);
    r.rack.rack_set_bypass(1, 7, true);  // no such effect
    r.rack.rack_set_param(1, 0, testing::test_param("gain"), 2.0f);
    // Effect 9 and slot 30 do not exist, so these two calls are ignored and the log holds the one
    // valid change.
    r.rack.rack_set_param(1, 9, testing::test_param("gain"), 2.0f);
    r.rack.rack_set_param(30, 0, testing::test_param("gain"), 2.0f);
    ASSERT_EQ(log->params.size(), 1u);

    auto source_log = std::make_shared<InstrumentLog>();
    Owned<Instrument> s = test_instrument({.latency = 64, .log = source_log});
    r.rack.rack_set_source(1, s);
    // The source's latency and those of both effects add up to 179. Effect 0 is bypassed at this
    // point and its 15 frames still count, so switching a bypass does not shift the slot's timing.
    EXPECT_EQ(r.rack.rack_latency(1), 64u + 15u + 100u);
    EXPECT_EQ(r.rack.rack_latency(0), 0u);
    EXPECT_EQ(r.rack.rack_latency(40), 0u);
    r.rack.rack_locate(true, 2.5, 5.0);
    r.rack.rack_notes_off(true);
    EXPECT_EQ(source_log->calls, (std::vector<std::string>{"locate 1 2.500000", "off hard"}));
}

TEST(SourceRack, InstrumentInputsReachTheSourceAndItsSoundIsHandedOn) {
    RackRig r;
    auto thread = new_render_thread_state();
    // The input calls below take no state argument and work on the one bound to this thread. The
    // state is declared first so that it outlives the scope.
    RenderThreadScope scope(*thread);
    // Slot 1 hears audio track 5; slot 2 hears slot 1.
    inst_input_setup(InputSources{std::nullopt, InputSource{InputKind::AudioTrack, 5}, InputSource{InputKind::Slot, 1}});
    const std::vector<float> quarter(32, 0.25f), minus_half(32, -0.5f);
    // Sound is captured first and the chunk begun after it; what was captured before the begin is
    // what the slots hear in that chunk.
    inst_input_capture(InputKind::AudioTrack, 5, quarter, minus_half);
    inst_input_begin();
    auto log = std::make_shared<InstrumentLog>();
    // The source reports itself idle, so the input is the only reason left for the slot to stay
    // awake.
    Owned<Instrument> s = test_instrument({.level = 0.125f, .is_idle = true, .log = log});
    r.rack.rack_set_source(1, s);
    const auto [left, right] = render(r.rack, 32);
    // The source's 0.125 is added to the input: 0.25 + 0.125 = 0.375 on the left and -0.5 + 0.125
    // = -0.375 on the right.
    EXPECT_FLOAT_EQ(left[0], 0.375f);
    EXPECT_FLOAT_EQ(right[31], -0.375f);
    EXPECT_EQ(log->calls.back(), "input 32");
    EXPECT_FLOAT_EQ(r.meters->input[2].peek(), 0.25f);
    // Input cells are paired by slot like the output cells and hold magnitudes, so -0.5 reads as
    // 0.5.
    EXPECT_FLOAT_EQ(r.meters->input[3].peek(), 0.5f);
    EXPECT_EQ(r.rack.idle_frames(1), 0u);  // a slot with an input never sleeps
    // Slot 1's sound is what slot 2 hears in the next chunk.
    inst_input_begin();
    std::vector<float> heard_left(32), heard_right(32);
    ASSERT_TRUE(inst_input_read(2, heard_left, heard_right));
    EXPECT_FLOAT_EQ(heard_left[0], 0.375f);
    EXPECT_FLOAT_EQ(heard_right[31], -0.375f);
}

TEST(SourceRack, SteadyRenderingAndReplacingAllocateNothing) {
    RackRig r;
    // The slots are made before counting starts, so setting the sources below replaces existing
    // ones and does not grow the rack.
    r.rack.rack_resize(16);
    std::vector<Owned<Instrument>> spares;
    std::vector<Owned<EffectChain>> chains;
    for (int i = 0; i < 16; ++i) {
        spares.push_back(test_instrument({.level = 0.01f}));
        chains.push_back(testing::one_effect_chain({}));
    }
    std::vector<float> left(256), right(256);
    // Counts from here on, which is why the sources, chains and buffers are all built above it.
    base::testing::AllocationCounter counter;
    for (std::size_t i = 0; i < 16; ++i) {
        // The replaced source comes back into the spares entry and lives until the test ends, so
        // the exchange frees nothing.
        r.rack.rack_set_source(i, spares[i]);
        r.rack.rack_set_chain(i, chains[i]);
    }
    for (int b = 0; b < 50; ++b) {
        // Fifty blocks take the notes round all 16 slots three times, and the tempo moves by at
        // least a whole beat per minute each block, enough to reach the effects.
        r.rack.rack_note(static_cast<std::uint16_t>(b % 16), 0, 60, 90);
        r.rack.rack_set_tempo(100.0f + static_cast<float>(b));
        r.rack.rack_render(left, right);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
}  // namespace ortle::audio
