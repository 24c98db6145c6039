// The engine host: the resampling table per rate, the exact delay at the engine rate, unity gain,
// MIDI timing and limits, the panel ring, the patch hand-over, the tempo and the output forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "alloc_counter.hpp"
#include "engine_host.hpp"

namespace engine_host_test {

namespace {

using fernhollow::BlockMidiEvent;
using fernhollow::EngineHost;

// The tests run an EngineHost on the calling thread, feeding it events through process, then
// compare the floats it wrote and its own counters with expected values. The engine works in
// blocks of 128 stereo frames, while the host asks for arbitrary lengths. At 44100 Hz output
// sample n carries engine frame n - 64, so sample 64 is the first to need block 0. That is why
// many tests process 65 samples to get one block, and 10, 1 or 0 samples to leave the queues
// untouched. A host keeps its position, queues and patch between process calls, so the order of
// calls inside a test matters.
BlockMidiEvent note_on(int offset, int note, int velocity = 100) {
    BlockMidiEvent e;
    e.offset = offset;
    e.data[0] = 0x90;
    e.data[1] = static_cast<std::uint8_t>(note);
    e.data[2] = static_cast<std::uint8_t>(velocity);
    e.length = 3;
    return e;
}

// Returns the two channels interleaved, left at 2n and right at 2n + 1, the layout qze_render also
// uses, so both can be compared index by index. It allocates its buffers on each call, so it can't
// be used where allocations are counted.
std::vector<float> render(EngineHost& host, int frames, std::vector<BlockMidiEvent> events = {}) {
    std::vector<float> left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames));
    host.process(left.data(), right.data(), frames, events.data(), static_cast<int>(events.size()));
    std::vector<float> out;
    for (int i = 0; i < frames; ++i) {
        out.push_back(left[static_cast<std::size_t>(i)]);
        out.push_back(right[static_cast<std::size_t>(i)]);
    }
    return out;
}

// One host goes through all the rates in turn, so prepare must replace everything the previous
// rate left, including dropping the kernel at 44100 and building it again at 48000.
TEST(EngineHost, RateTable) {
    struct Row {
        double rate;
        int halfTaps, taps, latency, ring;
    };
    // Below the engine rate the kernel widens: half the taps is 32 * 44100 / rate rounded up, so
    // 8000 gives 176.4 and then 177. From 48000 up it stays at 32. The resampled latencies fit (64
    // + halfTaps) * rate / 44100, rounded: 96 * 48000 / 44100 = 104.49 gives 104, and 241 * 8000 /
    // 44100 = 43.7 gives 44. At 44100 there is no kernel, and just the 64 samples remain.
    const Row rows[] = {{1001, 1410, 2820, 33, 16384}, {8000, 177, 354, 44, 4096},  {22050, 64, 128, 64, 2048},
                        {32000, 45, 90, 79, 2048},     {44100, 0, 0, 64, 2048},     {48000, 32, 64, 104, 2048},
                        {96000, 32, 64, 209, 2048},    {192000, 32, 64, 418, 2048}};
    auto host = std::make_unique<EngineHost>();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rate);
        host->prepare(row.rate, 512);
        EXPECT_EQ(host->halfTaps, row.halfTaps);
        EXPECT_EQ(host->taps, row.taps);
        EXPECT_EQ(host->latencySamples, row.latency);
        EXPECT_EQ(host->outRingMask + 1, row.ring);
        EXPECT_EQ(host->kernel.size(), static_cast<std::size_t>(row.taps) * 513);
        // Every row of the kernel sums to 1: gain 1 at 0 Hz for every fractional offset.
        for (int p = 0; p < 513 && row.taps > 0; ++p) {
            // The kernel is stored row by row, with tap k of row p at p * taps + k. The tolerance
            // leaves room for the rounding of the stored coefficients.
            double sum = 0.0;
            for (int k = 0; k < row.taps; ++k) sum += host->kernel[static_cast<std::size_t>(p * row.taps + k)];
            ASSERT_NEAR(sum, 1.0, 2e-6) << "row " << p;
        }
    }
}

TEST(EngineHost, RatesAtOrBelow1000CountAsTheEngineRate) {
    auto host = std::make_unique<EngineHost>();
    EXPECT_EQ(host->latencySamples, 64);  // prepared at 44100 on construction
    EXPECT_EQ(host->outRingMask + 1, 2048);
    // NaN is in the list because it fails every ordered comparison, so a plain "rate <= 1000"
    // check would let it through.
    for (const double rate : {1000.0, 0.0, -5.0, std::nan("")}) {
        // Preparing at 48000 first leaves a kernel and a latency of 104 behind, so the checks pass
        // only if the fallback really clears them.
        host->prepare(48000.0, 64);
        host->prepare(rate, 64);
        EXPECT_EQ(host->hostRate, 44100.0);
        EXPECT_TRUE(host->atEngineRate);
        EXPECT_EQ(host->taps, 0);
        EXPECT_EQ(host->latencySamples, 64);
    }
    // A rate a fraction of a hertz away keeps its exact value in hostRate but still takes the path
    // without a kernel, so hostRate == 44100.0 is not the same test as atEngineRate.
    host->prepare(44100.4, 64);
    EXPECT_EQ(host->hostRate, 44100.4);
    EXPECT_EQ(host->hostRateInt, 44100);
    EXPECT_TRUE(host->atEngineRate);
    EXPECT_TRUE(host->kernel.empty());
}

TEST(EngineHost, BesselSeries) {
    // At 0 every term of the series but the first vanishes, which leaves 1. At 9 the result is
    // near 1094, so the tolerance of 1e-8 is a relative error of about 1e-11.
    EXPECT_DOUBLE_EQ(fernhollow::bessel_i0(0.0), 1.0);
    EXPECT_NEAR(fernhollow::bessel_i0(9.0), 1093.5883545113745, 1e-8);
    EXPECT_NEAR(fernhollow::bessel_i0(1.0), 1.2660658777520082, 1e-14);
}

// At 44100 Hz the output is the engine's own integer signal, 64 samples late, times 1/32768.
TEST(EngineHost, ExactDelayAtTheEngineRate) {
    auto host = std::make_unique<EngineHost>();
    const auto out = render(*host, 3000, {note_on(0, 57)});

    // The reference is a second engine, driven directly through the C interface with the same note
    // before its first block. Its size is known only at run time, hence the byte buffer.
    std::vector<std::uint8_t> state(qze_state_size());
    auto* engine = reinterpret_cast<qze_engine_t*>(state.data());
    qze_init(engine);
    const std::uint8_t on[3] = {0x90, 57, 100};
    qze_midi(engine, on, 3);
    std::vector<std::int32_t> reference;
    // 24 blocks of 128 frames make 3072 frames, enough for the 3000 - 64 = 2936 that are compared
    // below. Each block holds 256 integers because left and right alternate.
    for (int b = 0; b < 24; ++b) {
        std::int32_t block[256];
        qze_render(engine, block);
        reference.insert(reference.end(), block, block + 256);
    }
    for (int n = 0; n < 64; ++n) {
        ASSERT_EQ(out[2 * n], 0.0f);
        ASSERT_EQ(out[2 * n + 1], 0.0f);
    }
    bool sounding = false;
    for (int n = 64; n < 3000; ++n) {
        const std::size_t e = static_cast<std::size_t>(n - 64) * 2;
        // Exact equality is possible because both sides convert the same integer to float, and
        // dividing by a power of two adds no rounding here.
        ASSERT_EQ(out[static_cast<std::size_t>(2 * n)], static_cast<float>(reference[e]) / 32768.0f) << n;
        ASSERT_EQ(out[static_cast<std::size_t>(2 * n + 1)], static_cast<float>(reference[e + 1]) / 32768.0f) << n;
        sounding = sounding || reference[e] != 0;
    }
    // Without this check, two silent engines would also pass the comparison.
    EXPECT_TRUE(sounding);
}

// An engine signal comes out of the resampler at the same level (a sustained note's RMS).
TEST(EngineHost, ResampledLevelMatchesTheEngine) {
    auto reference = std::make_unique<EngineHost>();
    const auto base = render(*reference, 44100, {note_on(0, 69)});
    auto rms = [](const std::vector<float>& v, std::size_t from) {
        double s = 0.0;
        for (std::size_t i = from; i < v.size(); ++i) s += static_cast<double>(v[i]) * v[i];
        return std::sqrt(s / static_cast<double>(v.size() - from));
    };
    // Only the second half of the interleaved samples is measured, which is the last half second,
    // so neither the latency nor the start of the note affects the level.
    const double level = rms(base, base.size() / 2);
    // The level is the divisor below, so a silent reference must stop the test here.
    ASSERT_GT(level, 0.001);
    for (const double rate : {22050.0, 48000.0, 96000.0}) {
        auto host = std::make_unique<EngineHost>();
        host->prepare(rate, 512);
        const auto out = render(*host, static_cast<int>(rate), {note_on(0, 69)});
        EXPECT_NEAR(rms(out, out.size() / 2) / level, 1.0, 0.01) << rate;
    }
}

TEST(EngineHost, EventOffsetsAreClampedToTheBlock) {
    auto host = std::make_unique<EngineHost>();
    std::vector<BlockMidiEvent> events = {note_on(500, 60), note_on(-7, 61)};
    // Offset 500 in a block of 10 becomes 9, the last sample, and -7 becomes 0. The queue keeps
    // the order of arrival and does not sort by time, so the entry with time 9 stays first.
    host->process(nullptr, nullptr, 10, events.data(), 2);  // 10 samples: nothing rendered yet
    ASSERT_EQ(host->hostMidiCount, 2);
    EXPECT_EQ(host->hostMidi[0].time, 9);
    EXPECT_EQ(host->hostMidi[1].time, 0);
    // With no samples the events are queued at the current position.
    events = {note_on(30, 62)};
    host->process(nullptr, nullptr, 0, events.data(), 1);
    // Queue times count from the last reset and not from the start of the block: the position is
    // 10 after the first call, and the offset of 30 is clamped to 0 in an empty block, giving 10 +
    // 0.
    EXPECT_EQ(host->hostMidi[2].time, 10);
    EXPECT_EQ(host->hostPosition, 10);
    EXPECT_EQ(host->engineWritten, 0);
}

TEST(EngineHost, EventsThatAreNotChannelMessagesAreIgnored) {
    auto host = std::make_unique<EngineHost>();
    BlockMidiEvent clock;
    // The four events cover the filter's cases: a system message (0xF8), a first byte below 0x80
    // that is no status byte, a length of 0, and a length of 7 that is cut to 3. Rejected events
    // are not counted as received.
    clock.data[0] = 0xF8;
    clock.length = 1;
    BlockMidiEvent data_byte;
    data_byte.data[0] = 0x40;
    data_byte.length = 2;
    BlockMidiEvent empty = note_on(0, 60);
    empty.length = 0;
    BlockMidiEvent longer = note_on(0, 60);
    longer.length = 7;
    std::vector<BlockMidiEvent> events = {clock, data_byte, empty, longer};
    host->process(nullptr, nullptr, 1, events.data(), 4);
    EXPECT_EQ(host->midiReceived.load(), 1);
    ASSERT_EQ(host->hostMidiCount, 1);
    EXPECT_EQ(host->hostMidi[0].length, 3);
}

TEST(EngineHost, HostQueueHolds4096Events) {
    auto host = std::make_unique<EngineHost>();
    std::vector<BlockMidiEvent> events(4096, note_on(0, 60, 0));
    host->process(nullptr, nullptr, 0, events.data(), 4096);
    EXPECT_EQ(host->midiReceived.load(), 4096);
    EXPECT_EQ(host->midiDropped.load(), 0);
    const BlockMidiEvent one = note_on(0, 61);
    host->process(nullptr, nullptr, 0, &one, 1);
    // The received counter includes the event that found the queue full, so events actually queued
    // are received minus dropped. The queue keeps its 4096 older events and loses the new one.
    EXPECT_EQ(host->midiReceived.load(), 4097);
    EXPECT_EQ(host->midiDropped.load(), 1);
    EXPECT_EQ(host->hostMidiCount, 4096);
}

// Records, at the start of each engine block, what had reached the engine so far.
struct BlockProbe {
    std::vector<std::int64_t> queued;        // host events still queued at each block
    std::vector<std::uint32_t> panelRead;    // panel messages consumed before each block
    EngineHost* host = nullptr;
    // The hook runs inside process, so it can read the host's queue count directly. The host
    // pointer must be set before the first block, since it is used without a check.
    static bool hook(void* context, qze_patch_t*, bool) {
        auto* self = static_cast<BlockProbe*>(context);
        self->queued.push_back(self->host->hostMidiCount);
        self->panelRead.push_back(self->host->panelMidiRead.load());
        return false;
    }
};

TEST(EngineHost, EventsEnterTheEngineBlockTheirLookaheadReaches) {
    auto host = std::make_unique<EngineHost>();
    BlockProbe probe;
    probe.host = host.get();
    host->patchHook = &BlockProbe::hook;
    host->patchHookContext = &probe;
    host->publishPatch(host->patch);  // the hook runs once a patch was taken
    // Events leave the queue only at the start of a block, so each one moves to a block boundary.
    // The event at 40 is played at 0 and the one at 100 at 128, in both cases the nearer boundary.
    std::vector<BlockMidiEvent> events = {note_on(40, 60), note_on(100, 64)};
    host->process(nullptr, nullptr, 300, events.data(), 2);
    // Blocks at 0, 128 (and 256 for host samples up to 299 + ... ): the hook sees the queue before dispatch.
    ASSERT_GE(probe.queued.size(), 2u);
    EXPECT_EQ(probe.queued[0], 2);  // block 0: both queued; the event at 40 leaves in it
    EXPECT_EQ(probe.queued[1], 1);  // block 128: the event at 100 is still waiting, and leaves now
    EXPECT_EQ(host->hostMidiCount, 0);
}

TEST(EngineHost, PanelRingHolds1024AndComesBeforeHostMidi) {
    auto host = std::make_unique<EngineHost>();
    for (int i = 0; i < 1025; ++i) host->pushPanelMidi(0x90, static_cast<std::uint8_t>(i % 128), 0);
    // The message that does not fit is the new one: the write counter stays at 1024. The counter
    // runs on and does not wrap to 0 at the ring's size, so write minus read is the number
    // waiting.
    EXPECT_EQ(host->midiDropped.load(), 1);
    EXPECT_EQ(host->panelMidiWrite.load(), 1024u);
    host->process(nullptr, nullptr, 65, nullptr, 0);  // renders block 0
    EXPECT_EQ(host->panelMidiRead.load(), 1024u);
    // Once block 0 has emptied the ring there is room again, and the dropped count stays at 1.
    host->pushPanelMidi(0x80, 60, 0);
    EXPECT_EQ(host->midiDropped.load(), 1);
}

TEST(EngineHost, NewestOfTwoPublishedPatchesWins) {
    auto host = std::make_unique<EngineHost>();
    qze_patch_t a, b;
    qze_patch_init(&a);
    qze_patch_init(&b);
    std::strcpy(a.name, "FIRST");
    std::strcpy(b.name, "SECOND");
    host->publishPatch(a);
    host->publishPatch(b);
    host->process(nullptr, nullptr, 65, nullptr, 0);
    EXPECT_STREQ(host->patch.name, "SECOND");
    EXPECT_TRUE(host->hasPatch);
    // Three slots stay three different slots.
    const int middle = host->sharedSlot.load() & 3;
    EXPECT_NE(host->writerSlot, host->readerSlot);
    EXPECT_NE(host->writerSlot, middle);
    EXPECT_NE(host->readerSlot, middle);
}

// The engine plays a patch's voice count, except that 8 plays with all 16 voices; the host's
// `patch` keeps the stored count.
TEST(EngineHost, PatchVoiceCountReachesTheEngine) {
    struct Case {
        int stored;
        int engine;
    };
    for (const Case c : {Case{8, 16}, Case{4, 4}, Case{16, 16}, Case{7, 7}}) {
        auto host = std::make_unique<EngineHost>();
        qze_patch_t p;
        qze_patch_init(&p);
        p.voice_mode = QZE_POLY;
        p.max_voices = static_cast<std::uint8_t>(c.stored);
        host->publishPatch(p);
        std::vector<BlockMidiEvent> notes;
        // Twelve notes lie above the limits of 4 and 7 and below 16, so the active count shows
        // which limit is in force: the stored 8 gives 12 sounding voices, where a limit of 8 would
        // give 8.
        for (int i = 0; i < 12; ++i) notes.push_back(note_on(0, 48 + i));
        render(*host, 2000, notes);
        // This pointer is read again after the reset, so reset has to rebuild the engine within
        // the same buffer.
        const auto* engine = reinterpret_cast<const qze_engine_t*>(host->engineState.get());
        EXPECT_EQ(engine->patch.max_voices, c.engine) << c.stored;
        EXPECT_EQ(host->patch.max_voices, c.stored) << c.stored;
        EXPECT_EQ(host->activeVoices.load(), std::min(c.engine, 12)) << c.stored;
        // A reset applies the same copy again.
        host->reset();
        EXPECT_EQ(engine->patch.max_voices, c.engine) << c.stored;
    }
}

TEST(EngineHost, TempoReachesTheEngineOnceAfterEachReset) {
    auto host = std::make_unique<EngineHost>();
    EXPECT_EQ(host->appliedTempoQ8, 0);
    host->process(nullptr, nullptr, 65, nullptr, 0);
    // The value has 8 fraction bits: 120 * 256 = 30720, and 30848 below is 120.5. Zero means that
    // no tempo has been passed on since the last reset.
    EXPECT_EQ(host->appliedTempoQ8, 30720);
    host->tempoQ8 = 30848;
    // After 65 samples, 128 more reach sample 192, which needs engine frame 128, so exactly one
    // further block starts and picks up the new tempo.
    host->process(nullptr, nullptr, 128, nullptr, 0);
    EXPECT_EQ(host->appliedTempoQ8, 30848);
    host->reset();
    EXPECT_EQ(host->appliedTempoQ8, 0);
    EXPECT_EQ(host->hostPosition, 0);
    host->process(nullptr, nullptr, 65, nullptr, 0);
    // tempoQ8 itself survives the reset. Only the record of what was applied is cleared, which
    // makes the next block send the unchanged tempo again.
    EXPECT_EQ(host->appliedTempoQ8, 30848);
}

TEST(EngineHost, OutputForms) {
    // The two rates cover both output paths, the plain delay and the resampler.
    for (const double rate : {44100.0, 48000.0}) {
        auto stereo = std::make_unique<EngineHost>();
        auto mono = std::make_unique<EngineHost>();
        auto right_only = std::make_unique<EngineHost>();
        auto none = std::make_unique<EngineHost>();
        for (auto* h : {stereo.get(), mono.get(), right_only.get(), none.get()}) h->prepare(rate, 512);
        const BlockMidiEvent on = note_on(0, 60);
        // The 7.0f fill is a value that would show up in the comparison if the right channel were
        // left unwritten when there is no left buffer.
        std::vector<float> l(4000), r(4000), m(4000), r2(4000, 7.0f), unused(4000, 7.0f);
        stereo->process(l.data(), r.data(), 4000, &on, 1);
        mono->process(m.data(), nullptr, 4000, &on, 1);
        right_only->process(nullptr, r2.data(), 4000, &on, 1);
        none->process(nullptr, nullptr, 4000, &on, 1);
        for (std::size_t i = 0; i < 4000; ++i) {
            ASSERT_EQ(m[i], (l[i] + r[i]) * 0.5f) << i;
            ASSERT_EQ(r2[i], r[i]) << i;
        }
        // With no output buffers the engine must still advance, or a host that discards the audio
        // for a while would fall behind in time.
        EXPECT_EQ(none->engineWritten, stereo->engineWritten);
    }
}

TEST(EngineHost, AudioPathAllocatesNothing) {
    auto host = std::make_unique<EngineHost>();
    host->prepare(48000.0, 512);
    std::vector<BlockMidiEvent> events;
    for (int i = 0; i < 40; ++i) events.push_back(note_on(i * 10, 40 + i));
    std::vector<float> l(512), r(512);
    qze_patch_t p;
    qze_patch_init(&p);
    // The counter is created after the host, the events and the buffers, so their own allocations
    // don't count. From here to the checks nothing may allocate, which is why process is called
    // directly with raw pointers.
    ortle::base::testing::AllocationCounter counter;
    for (int b = 0; b < 50; ++b) {
        host->pushPanelMidi(0xB0, 1, static_cast<std::uint8_t>(b));
        // Five of the 50 blocks bring a new patch and the first brings 40 notes, so the patch
        // hand-over and both MIDI queues are covered along with plain rendering.
        if (b % 10 == 0) host->publishPatch(p);
        host->process(l.data(), r.data(), 512, events.data(), b == 0 ? 40 : 0);
    }
    host->reset();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace

}  // namespace engine_host_test
