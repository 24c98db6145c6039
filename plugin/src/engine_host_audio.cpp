// The engine host's audio-thread side: reset, taking patches, engine blocks and host blocks.
// Nothing here locks or allocates; every buffer was sized in construction or prepare.
#include <algorithm>
#include <cstring>

#include "engine_host.hpp"

namespace fernhollow {

namespace {

// Rounds toward minus infinity, where C++ division rounds toward zero: -1 / 4 gives 0 with a
// remainder, so the result becomes -1. process relies on this while its read position is still
// negative.
std::int64_t floor_div(std::int64_t num, std::int64_t den) {
    std::int64_t q = num / den;
    if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
    return q;
}

}  // namespace

void EngineHost::applyPatch() {
    // The engine takes a copy: a voice count of 8 (the page's highest setting) plays with all 16
    // voices; `patch` keeps the stored value.
    qze_patch_t copy;
    std::memcpy(&copy, &patch, sizeof(qze_patch_t));
    if (copy.max_voices == 8) copy.max_voices = 16;
    qze_set_patch(engine(), &copy);
}

void EngineHost::reset() {
    qze_init(engine());
    if (hasPatch) applyPatch();
    // Zero makes the next renderBlock send any nonzero tempo to the freshly initialised engine.
    appliedTempoQ8 = 0;
    std::fill(outRing.begin(), outRing.end(), 0.0f);
    // Both counters restart together because process derives one position from the other; queued
    // events go too, as their times count from the old hostPosition.
    engineWritten = 0;
    hostPosition = 0;
    hostMidiCount = 0;
    hostMidiHead = 0;
    activeVoices.store(0, std::memory_order_relaxed);
}

// The value 4 in sharedSlot marks an unread patch, the low two bits its slot. The exchange gives
// the old reader slot back and clears the mark in one step: with sharedSlot 6 and readerSlot 0,
// sharedSlot becomes 0 and readerSlot 2.
bool EngineHost::takePatch() {
    if ((sharedSlot.load(std::memory_order_seq_cst) & 4) == 0) return false;
    const std::int32_t old = sharedSlot.exchange(readerSlot, std::memory_order_seq_cst);
    readerSlot = old & 3;
    std::memcpy(&patch, &patchSlots[readerSlot], sizeof(qze_patch_t));
    hasPatch = true;
    return true;
}

void EngineHost::renderBlock() {
    qze_engine_t* e = engine();
    const bool fresh = takePatch();
    // Once a patch exists the hook runs on every block, but the engine is updated only for a
    // reported change or a new patch.
    if (patchHook != nullptr && hasPatch) {
        const bool changed = patchHook(patchHookContext, &patch, fresh);
        if (changed || fresh) applyPatch();
    } else if (fresh) {
        applyPatch();
    }
    if (tempoQ8 != appliedTempoQ8) {
        qze_set_tempo(e, static_cast<std::uint32_t>(tempoQ8));
        appliedTempoQ8 = tempoQ8;
    }
    const std::uint32_t w = panelMidiWrite.load(std::memory_order_acquire);
    for (std::uint32_t r = panelMidiRead.load(std::memory_order_relaxed); r != w; ++r) {
        const PanelMidiEvent& m = panelMidi[r % panel_midi_capacity];
        qze_midi(e, m.data, m.length);
    }
    // Stored after the loop, so that a slot counts as free only when its event has been handed
    // over.
    panelMidiRead.store(w, std::memory_order_release);

    // Cross-multiplied form of time / hostRateInt < (engineWritten + lookahead) / engine_rate,
    // exact in integers. process starts a block only when the host position has reached this
    // limit, so events due before it are already queued.
    const std::int64_t limit = (engineWritten + lookahead) * hostRateInt;
    while (hostMidiCount > 0 && hostMidi[static_cast<std::size_t>(hostMidiHead)].time * engine_rate < limit) {
        const QueuedMidiEvent& m = hostMidi[static_cast<std::size_t>(hostMidiHead)];
        qze_midi(e, m.data, m.length);
        hostMidiHead = (hostMidiHead + 1) % host_midi_capacity;
        --hostMidiCount;
    }

    qze_render(e, engineBlock);
    constexpr float scale = 1.0f / 32768.0f;
    for (std::int64_t f = 0; f < engine_block; ++f) {
        // The mask needs a power-of-two number of frames; each frame takes two floats, left then
        // right.
        const std::size_t at = static_cast<std::size_t>((engineWritten + f) & outRingMask) * 2;
        outRing[at] = static_cast<float>(engineBlock[2 * f]) * scale;
        outRing[at + 1] = static_cast<float>(engineBlock[2 * f + 1]) * scale;
    }
    engineWritten += engine_block;
    activeVoices.store(qze_active_voices(e), std::memory_order_relaxed);
}

void EngineHost::process(float* left, float* right, int numSamples, const BlockMidiEvent* events, int eventCount) {
    for (int i = 0; i < eventCount; ++i) {
        const BlockMidiEvent& ev = events[i];
        // Only channel messages, status 0x80 to 0xEF, are queued; the length test comes first
        // because an empty event has no status byte.
        if (ev.length == 0 || ev.data[0] < 0x80 || ev.data[0] > 0xEF) continue;
        midiReceived.fetch_add(1, std::memory_order_relaxed);
        if (hostMidiCount == host_midi_capacity) {
            midiDropped.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        QueuedMidiEvent& q = hostMidi[static_cast<std::size_t>((hostMidiHead + hostMidiCount) % host_midi_capacity)];
        // Offsets are clamped into the block: with 64 samples, 70 becomes 63. renderBlock stops at
        // the first event that is too late, so events are expected in time order.
        std::int64_t offset = ev.offset;
        if (numSamples <= 0) {
            offset = 0;
        } else if (offset < 0) {
            offset = 0;
        } else if (offset > numSamples - 1) {
            offset = numSamples - 1;
        }
        q.time = hostPosition + offset;
        std::memcpy(q.data, ev.data, 3);
        q.length = ev.length > 3 ? 3 : ev.length;
        ++hostMidiCount;
    }

    // Counted in 1 / hostRateInt of an engine frame, so num / hostRateInt is the engine position
    // held back by halfTaps + lookahead frames. The first samples therefore read negative
    // positions, which give silence.
    const std::int64_t delay = hostRateInt * (halfTaps + lookahead);
    for (int i = 0; i < numSamples; ++i) {
        const std::int64_t n = hostPosition;
        const std::int64_t num = n * engine_rate - delay;
        const std::int64_t d = floor_div(num, hostRateInt);
        while (engineWritten <= d + halfTaps) renderBlock();
        float l = 0.0f;
        float r = 0.0f;
        if (atEngineRate) {
            if (d >= 0) {
                const std::size_t at = static_cast<std::size_t>(d & outRingMask) * 2;
                l = outRing[at];
                r = outRing[at + 1];
            }
        } else {
            // The fraction of a frame in 512 steps: at 48000 Hz a remainder of 12030 gives 128.32,
            // so row 128 is blended with row 129 at 0.32. Phase 511 also reads the row after it,
            // so the kernel needs 513 rows.
            const double phi = static_cast<double>(num - d * hostRateInt) / static_cast<double>(hostRateInt) * 512.0;
            int p = static_cast<int>(phi);
            if (p > 511) p = 511;
            const float mu = static_cast<float>(phi - p);
            const float* k0 = &kernel[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps)];
            const float* k1 = k0 + taps;
            const std::int64_t first = d - halfTaps + 1;
            for (int j = 0; j < taps; ++j) {
                const std::int64_t idx = first + j;
                // Frames before the start count as silence; masking a negative index would read an
                // unrelated slot of the ring.
                if (idx < 0) continue;
                const float c = k0[j] + (k1[j] - k0[j]) * mu;
                const std::size_t at = static_cast<std::size_t>(idx & outRingMask) * 2;
                l += c * outRing[at];
                r += c * outRing[at + 1];
            }
        }
        if (right != nullptr) {
            right[i] = r;
            if (left != nullptr) left[i] = l;
        } else if (left != nullptr) {
            left[i] = (l + r) * 0.5f;
        }
        ++hostPosition;
    }
}

}  // namespace fernhollow
