// The GYRE runtime's block processing on one thread: chunks and sub-blocks, MIDI, the side-chain,
// the controls the block hands the engine, the age filter, the asset take-over and the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "alloc_counter.hpp"
#include "gyre_assets.hpp"
#include "gyre_params.hpp"
#include "gyre_runtime.hpp"
#include "qze_support.hpp"
#include "shell_support.hpp"

namespace gyre_runtime_test {

namespace {

using fernhollow::BlockMidiEvent;
using fernhollow::GyreRuntime;

// Keeps one route per table row, in table order. The tests index hostValues by table row, so a
// dropped or reordered row here would steer a value to the wrong target.
std::vector<fernhollow::HostRoute> routes() {
    std::vector<fernhollow::HostRoute> list;
    for (const auto& row : fernhollow::gyreHostParams()) list.push_back({row.target, row.map});
    return list;
}

// The result is used directly as an index into hostValues, so the target passed in must have a row
// in the host parameter table.
int row_of_special(int target) { return fernhollow::findHostParamBySpecial(target); }

// A runtime with a small engine at 48 kHz, every host value at its table default of 0.
std::unique_ptr<GyreRuntime> make_runtime(double rate = 48000.0, bool withEngine = true) {
    // The order of steps matters: the shortened impulse lengths go into engineConfig before
    // prepare and createEngine run, and assets are taken over only once the worker is idle.
    // Without that wait a test could start with some default layers still pending.
    auto runtime = std::make_unique<GyreRuntime>(fernhollow::gyreAssetBuilders(), routes());
    runtime->engineConfig.spectral = 0;
    runtime->engineConfig.layer_ir_seconds = 0.2f;
    runtime->engineConfig.voice_ir_seconds = 0.2f;
    runtime->prepare(rate, 512);
    if (withEngine) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not
        // compile in a function that returns a pointer.
        EXPECT_TRUE(runtime->createEngine());
        // The default layers the worker builds are in place before a test starts.
        runtime->waitUntilIdle();
        runtime->takeOverAssets();
    }
    return runtime;
}

BlockMidiEvent event(int offset, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    BlockMidiEvent e;
    e.offset = offset;
    e.data[0] = status;
    e.data[1] = d1;
    e.data[2] = d2;
    e.length = 3;
    return e;
}

// Start and end count from the chunk's first frame, not from the block's. In a 3000-frame block a
// sub-block starting at 64 in chunk 1024 sits at block position 1088.
struct SubBlock {
    int chunk, start, end;
};
// A plain function with a context pointer, matching the runtime's observer hook; the context must
// be the vector of SubBlock set in subBlockContext and has to outlive the render call.
void record(void* context, int chunk, int start, int end) {
    static_cast<std::vector<SubBlock>*>(context)->push_back({chunk, start, end});
}

TEST(GyreRuntime, WithoutAnEngineABlockIsSilentAndReadsNothing) {
    auto runtime = make_runtime(48000.0, false);
    const std::uint8_t note[3] = {0x90, 60, 100};
    runtime->pushUiMidi(note, 3);
    // Filled with 1 so that silence proves the block wrote zeros instead of leaving the buffers as
    // they were.
    std::vector<float> left(64, 1.0f), right(64, 1.0f);
    runtime->renderBlock(left.data(), right.data(), nullptr, nullptr, 64, nullptr, 0);
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(left[i] == 0.0f && right[i] == 0.0f);
    // The read position stays at 0 while the write position is 1: the queued note is kept, not
    // dropped, when there is no engine to play it.
    EXPECT_EQ(runtime->uiMidiRead.load(), 0u);
    EXPECT_EQ(runtime->uiMidiWrite.load(), 1u);
}

TEST(GyreRuntime, ChunksAndSubBlocks) {
    struct Case {
        const char* what;
        int frames;
        std::vector<BlockMidiEvent> events;
        std::vector<int> chunkStarts;  // chunk starts seen, in order
        std::vector<int> boundaries;   // block positions where a sub-block must start
    };
    // The 3000-frame block splits into chunks of 1024, 1024 and 952 frames. The event at 5000 lies
    // outside its 512-frame block and is moved to the last frame, 511, so it still sounds in this
    // block.
    const Case cases[] = {
        {"3000 frames", 3000, {}, {0, 1024, 2048}, {0, 1024, 2048}},
        {"an event at 100", 512, {event(100, 0x90, 60, 100)}, {0}, {100}},
        {"an event past the block", 512, {event(5000, 0x90, 60, 100)}, {0}, {511}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh runtime per case, so the MIDI and held-note counts checked at the end start from
        // 0.
        auto runtime = make_runtime();
        std::vector<SubBlock> seen;
        runtime->subBlockObserver = &record;
        runtime->subBlockContext = &seen;
        std::vector<float> left(static_cast<std::size_t>(c.frames)), right(static_cast<std::size_t>(c.frames));
        runtime->renderBlock(left.data(), right.data(), nullptr, nullptr, c.frames, c.events.data(),
                             static_cast<int>(c.events.size()));
        std::vector<int> chunks;
        std::vector<int> lengths;
        int covered = 0;
        for (const auto& s : seen) {
            // Sub-blocks of one chunk follow each other, so comparing with the last entry is
            // enough to reduce them to a list of distinct chunk starts.
            if (chunks.empty() || chunks.back() != s.chunk) chunks.push_back(s.chunk);
            const int start = s.chunk + s.start;
            // Each sub-block must begin where the previous one ended. Together with the final
            // check against the frame count this rules out gaps, overlaps and a short tail.
            EXPECT_EQ(start, covered);
            covered = s.chunk + s.end;
            EXPECT_LE(s.end - s.start, 64);
            // A sub-block ends on the 64-sample grid, at the chunk's end or at an event.
            const bool onGrid = covered % 64 == 0 || s.end == std::min(1024, c.frames - s.chunk);
            // The grid is counted from the block's start and does not restart at an event. With an
            // event at 100 the ends run 64, 100, 128; an end at 164 would fail, being neither on
            // the grid nor at an event.
            bool atEvent = false;
            for (const auto& e : c.events) atEvent |= covered == std::min(e.offset, c.frames - 1);
            EXPECT_TRUE(onGrid || atEvent) << covered;
        }
        EXPECT_EQ(covered, c.frames);
        EXPECT_EQ(chunks, c.chunkStarts);
        for (const int b : c.boundaries) {
            bool found = false;
            for (const auto& s : seen) found |= s.chunk + s.start == b;
            EXPECT_TRUE(found) << b;
        }
        EXPECT_EQ(runtime->midiCount.load(), static_cast<int>(c.events.size()));
        // Holds because the events in these cases are all note-ons, each for a new key.
        EXPECT_EQ(runtime->heldNotes, static_cast<int>(c.events.size()));
    }
}

TEST(GyreRuntime, NotesAndTheSustainPedal) {
    auto runtime = make_runtime();
    // Calls the handler directly, with no block rendered, so each check sees the state right after
    // one message.
    const auto send = [&](std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
        const std::uint8_t bytes[3] = {status, d1, d2};
        runtime->handleMidi(bytes, 3);
    };
    send(0x90, 60, 100);
    // Sent on the second MIDI channel and counted together with the first: held notes are not kept
    // per channel. Key 64 here is unrelated to controller 64, the pedal, further down.
    send(0x91, 64, 100);
    EXPECT_EQ(runtime->heldNotes, 2);
    send(0x90, 60, 0);  // velocity 0: a note-off
    EXPECT_EQ(runtime->heldNotes, 1);
    EXPECT_FALSE(runtime->sustained[60]);
    send(0xB0, 64, 127);
    EXPECT_TRUE(runtime->sustainDown);
    // The key is up, so it leaves heldNotes at once; only the sustained flag remembers that the
    // note still sounds.
    send(0x80, 64, 0);
    EXPECT_TRUE(runtime->sustained[64]);  // held back by the pedal
    EXPECT_EQ(runtime->heldNotes, 0);
    send(0x80, 64, 0);
    EXPECT_EQ(runtime->heldNotes, 0);  // never below 0
    // A pedal value of 10 is below the MIDI midpoint of 64 and so means up, which also clears the
    // flags of notes the pedal was holding.
    send(0xB0, 64, 10);
    EXPECT_FALSE(runtime->sustainDown);
    EXPECT_FALSE(runtime->sustained[64]);
    // Both data bytes at 127 give 127 x 128 + 127 = 16383. Less the centre of 8192 that is 8191,
    // so the bend stops just short of the full 2, at about 1.99976.
    send(0xE0, 0x7F, 0x7F);
    EXPECT_NEAR(runtime->pitchBend, 2.0f * 8191.0f / 8192.0f, 1e-6f);
    send(0x90, 70, 90);
    // Controller 123 is all notes off: one message clears the count without a note-off for key 70.
    send(0xB0, 123, 0);
    EXPECT_EQ(runtime->heldNotes, 0);
}

TEST(GyreRuntime, SideChainInputs) {
    struct Case {
        const char* what;
        bool left;
        bool right;
        int channels;
    };
    const Case cases[] = {{"none", false, false, 0}, {"mono", true, false, 1}, {"stereo", true, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto runtime = make_runtime();
        std::vector<float> in(512), inRight(512, 0.0f), left(512), right(512);
        for (int i = 0; i < 512; ++i) in[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        // A single NaN left in the sum would turn the whole block's RMS into NaN, which the finite
        // checks below would catch.
        in[7] = NAN;
        in[9] = 50.0f;  // clamped to 4
        // A null pointer stands for an input that is not connected; the channel count is worked
        // out from which pointers are set.
        runtime->renderBlock(left.data(), right.data(), c.left ? in.data() : nullptr, c.right ? inRight.data() : nullptr,
                             512, nullptr, 0);
        EXPECT_EQ(runtime->inputChannels.load(), c.channels);
        const float l = runtime->inRms[0].load();
        const float r = runtime->inRms[1].load();
        EXPECT_TRUE(std::isfinite(l) && std::isfinite(r));
        if (c.channels == 1) {
            EXPECT_GT(l, 0.0f);
            EXPECT_EQ(l, r);  // the same samples feed both inputs
        } else if (c.channels == 2) {
            EXPECT_GT(l, 0.0f);
            // Exactly 0, since the right input is all zeros: with two channels connected the left
            // one must not leak or be copied across.
            EXPECT_EQ(r, 0.0f);
        } else {
            EXPECT_EQ(l, 0.0f);
        }
        EXPECT_LE(runtime->inPeak.load(), 4.0f);
    }
}

TEST(GyreRuntime, AgeFilterCutOffNear3299Hz) {
    auto runtime = make_runtime(48000.0);
    runtime->hostValues[row_of_special(1002)] = 1.0f;
    // The argument is the time covered in seconds, here one full sub-block: 64 / 48000 = about
    // 1.33 ms.
    runtime->syncControls(64.0 / 48000.0);
    const double coef = runtime->ageCoef;
    EXPECT_LT(coef, 1.0);
    // Skipping ends the test here, so without numpy the return to a coefficient of 1 at the end is
    // not checked either.
    if (!qze_test::have_numpy()) GTEST_SKIP() << "python3 with numpy not found";
    // The -3 dB point of y += (x - y) a, found on the filter's own response.
    const auto r = qze_test::numpy(
        "a = loadf('a')[0]\n"
        "f = np.linspace(1.0, 20000.0, 2000001)\n"
        "z = np.exp(-2j * np.pi * f / 48000.0)\n"
        "h = np.abs(a / (1 - (1 - a) * z))\n"
        "print('fc', f[np.argmin(np.abs(h - 1 / np.sqrt(2)))])\n",
        {}, {{"a", {coef}}});
    ASSERT_TRUE(r.ran) << r.error;
    // 20000 x 2^-2.6 = 3298.8 Hz sets the coefficient; the one-pole's -3 dB point lies close by.
    EXPECT_NEAR(r.at("fc"), 3298.8, 100.0);
    runtime->hostValues[row_of_special(1002)] = 0.0f;
    runtime->syncControls(64.0 / 48000.0);
    // With a coefficient of exactly 1, y += (x - y) a gives y = x, so the filter passes the signal
    // unchanged. A value merely close to 1 would still colour it.
    EXPECT_EQ(runtime->ageCoef, 1.0f);
}

TEST(GyreRuntime, EffectsSwitchedOnWithLevelZeroStayOn) {
    auto runtime = make_runtime();
    fernhollow::GyreFxSettings fx;
    for (bool& on : fx.on) on = true;
    // This and the next three values include out-of-range ones on purpose: ensemble mode 0 comes
    // out as 1, reverb type 5 as 1, and echo sync 20 is held at 15.
    fx.ensembleMode = 0;
    fx.reverbType = 5;
    fx.echoSync = 20;
    fx.oilSync = 3;
    runtime->publishFx(fx);
    std::vector<float> l(64), r(64);
    // Published settings reach fxStage only when a block is rendered, so the checks have to follow
    // this call.
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 64, nullptr, 0);
    const qze_fx_t& out = runtime->fxStage.fx;
    // The host levels are all 0, yet the stage gets 1, because a level of 0 is what a switched-off
    // effect sends.
    EXPECT_EQ(out.fuzz_amount, 1);
    EXPECT_EQ(out.tape_drive, 1);
    EXPECT_EQ(out.ens_mode, 1);
    EXPECT_EQ(out.ens_mix, 1);
    EXPECT_EQ(out.bbd_mix, 1);
    EXPECT_EQ(out.oil_mix, 1);
    EXPECT_EQ(out.rev_amount, 1);
    EXPECT_EQ(out.rev_type, 1);
    // Two sync values share one byte, echo in the upper four bits and oil in the lower: 15 x 16 +
    // 3 = 243. An echo value above 15 would spill out of the byte.
    EXPECT_EQ(out.fx_sync, 15 * 16 + 3);
    // Switched off, the levels are 0 whatever the host says.
    runtime->publishFx(fernhollow::GyreFxSettings{});
    runtime->hostValues[row_of_special(1003)] = 1.0f;
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 64, nullptr, 0);
    EXPECT_EQ(runtime->fxStage.fx.fuzz_amount, 0);
}

TEST(GyreRuntime, AZeroFrameBlockLeavesTheLoadFinite) {
    auto runtime = make_runtime();
    std::vector<float> l(256), r(256);
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 256, nullptr, 0);
    const float load = runtime->cpuLoad.load();
    // No frames means no duration, so a load taken as a share of the block's time would divide by
    // zero. The previous figure has to stay exactly as it was.
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 0, nullptr, 0);
    EXPECT_TRUE(std::isfinite(runtime->cpuLoad.load()));
    EXPECT_EQ(runtime->cpuLoad.load(), load);
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 256, nullptr, 0);
    EXPECT_TRUE(std::isfinite(runtime->cpuLoad.load()));
}

TEST(GyreRuntime, HostTempoReachesSyncedMotion) {
    auto runtime = make_runtime();
    runtime->tempoSync.store(true);
    runtime->hostValues[row_of_special(1000)] = 0.5f;  // rate: division 64 >> 3 = 8
    runtime->tempo = 90.0;
    std::vector<float> l(128), r(128);
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 128, nullptr, 0);
    EXPECT_EQ(runtime->engine->tempo, 90.0f);
    EXPECT_EQ(runtime->engine->values[QZE_G_GYRE_SYNC], 8.0f);
    runtime->tempo = 0.5;  // out of range: kept at 90
    runtime->renderBlock(l.data(), r.data(), nullptr, nullptr, 128, nullptr, 0);
    EXPECT_EQ(runtime->engine->tempo, 90.0f);
}

TEST(GyreRuntime, AnImpulseForAnotherRateIsRetired) {
    auto runtime = make_runtime(48000.0);
    // Allocated with a bare new because the pending slot hands ownership to the runtime, which
    // later retires or keeps it; the test must not delete it.
    auto* stale = new fernhollow::ImpulseAsset();
    stale->sampleRate = 44100.0;
    stale->channel[0].assign(100, 0.1f);
    runtime->pendingImpulse[1].store(stale);
    auto* live = new fernhollow::ImpulseAsset();
    live->sampleRate = 44100.0;
    live->liveLayer = 2;  // carries no audio: kept whatever its rate
    runtime->pendingImpulse[2].store(live);
    fernhollow::ImpulseAsset* previous = runtime->liveImpulse[1];
    // The worker, which empties the ring, waits while this test holds the runtime's lock.
    std::lock_guard<std::mutex> worker(runtime->mutex);
    const std::uint32_t before = runtime->retireWrite.load();
    runtime->takeOverAssets();
    EXPECT_EQ(runtime->liveImpulse[1], previous);
    EXPECT_EQ(runtime->liveImpulse[2], live);
    // The stale impulse, then the live impulse layer 3 had.
    EXPECT_EQ(runtime->retireWrite.load(), before + 2);
    // The write counter runs on without wrapping at the ring's size; the slot is the counter
    // modulo 64. Reading the slot at the old counter value gives the first asset retired.
    EXPECT_EQ(runtime->retireRing[before % 64], stale);
    // The refused impulse leaves its layer without one for the current rate, so a rebuild is
    // requested as well.
    EXPECT_TRUE(runtime->rebuildAll.load());
}

TEST(GyreRuntime, TakeOverWaitsWhileTheRetireRingIsNearlyFull) {
    auto runtime = make_runtime();
    // Declared after the runtime, so it is released before the runtime is destroyed. Holding it
    // also keeps the worker from reading the ring positions that the next line only pretends are
    // filled.
    std::lock_guard<std::mutex> worker(runtime->mutex);
    // 62 of 64 places appear used. The take-over must then leave the asset in its pending slot, as
    // it might find no room for what it replaces.
    runtime->retireWrite.store(runtime->retireRead.load() + 62);
    auto* asset = new fernhollow::SourceAsset();
    runtime->pendingSource[0].store(asset);
    runtime->takeOverAssets();
    EXPECT_EQ(runtime->pendingSource[0].load(), asset);
    // Makes the ring look empty again before the lock goes, so the worker does not walk over
    // entries nobody wrote.
    runtime->retireWrite.store(runtime->retireRead.load());
    runtime->takeOverAssets();
    EXPECT_EQ(runtime->liveSource[0], asset);
}

TEST(GyreRuntime, ResetSendsTheLiveInputsAgainButNotTheCoreValues) {
    auto runtime = make_runtime();
    runtime->syncControls(0.001);
    // The value -1 means nothing has been sent yet, so the sync must have replaced it with a real
    // source.
    EXPECT_NE(runtime->sentInputs[0].source, -1);
    EXPECT_TRUE(runtime->allSent);
    runtime->reset();
    for (const auto& sent : runtime->sentInputs) {
        // Back at -1, which no real source or window equals, so the next sync sees a difference
        // and sends the inputs again. The core values keep their sent state through allSent.
        EXPECT_EQ(sent.source, -1);
        EXPECT_EQ(sent.window, -1.0f);
    }
    EXPECT_TRUE(runtime->allSent);
    EXPECT_EQ(runtime->sampleCounter, 0);
}

TEST(GyreRuntime, RenderAndTakeOverNeitherAllocateNorFree) {
    auto runtime = make_runtime();
    std::vector<fernhollow::SourceAsset*> sources;
    // Everything the loop needs is created before the counter, so that only the runtime's own work
    // is counted.
    for (int i = 0; i < 8; ++i) sources.push_back(new fernhollow::SourceAsset());
    std::vector<BlockMidiEvent> events = {event(3, 0x90, 60, 100), event(200, 0xB0, 64, 127), event(300, 0x80, 60, 0),
                                          event(400, 0xE0, 0, 80)};
    std::vector<float> in(2048, 0.1f), l(2048), r(2048);
    const std::uint8_t note[3] = {0x90, 67, 90};
    runtime->pushUiMidi(note, 3);
    // One block outside the count, which also plays the queued UI note and lets first-use work
    // happen early.
    runtime->renderBlock(l.data(), r.data(), in.data(), nullptr, 512, events.data(), 4);
    ortle::base::testing::AllocationCounter counter;
    for (int b = 0; b < 8; ++b) {
        runtime->pendingSource[b % 3].store(sources[static_cast<std::size_t>(b)]);
        runtime->takeOverAssets();
        // 2048 frames is four times the 512 given to prepare and crosses a chunk border, so a
        // buffer sized by the host's block would have to grow here and be counted.
        runtime->renderBlock(l.data(), r.data(), in.data(), in.data(), 2048, events.data(), 4);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace

}  // namespace gyre_runtime_test
