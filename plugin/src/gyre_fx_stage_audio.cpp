// The effects stage on the audio thread: reset, the per-frame hand-over through the rings and the
// 16-frame chunks of the chain. Nothing here allocates or locks.
#include <algorithm>
#include <cmath>

#include "gyre_fx_stage.hpp"

namespace fernhollow {

namespace {

// Rounds the quotient down, where C++ division rounds toward zero. process passes negative
// positions until the latency has elapsed: -44100 over 48000 gives -1, not 0, which leaves a
// remainder of 3900 and so a fraction inside 0..1.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

}  // namespace

// The tempo is set again after the state is initialised; 30720 is 120 BPM in the 256ths that
// setTempo takes. Clearing the counters together with the rings keeps old audio from being read
// back.
void GyreFxStage::reset() {
    qze_fx_state_init(fxState);
    qze_fx_set_tempo(fxState, 30720);
    std::fill(inRing.begin(), inRing.end(), 0.0f);
    std::fill(outRing.begin(), outRing.end(), 0.0f);
    inCount = 0;
    readPos = 0;
    outCount = 0;
    fxWasOn = false;
}

void GyreFxStage::setTempo(std::uint32_t bpmTimes256) { qze_fx_set_tempo(fxState, bpmTimes256); }

void GyreFxStage::readRing(const std::vector<float>& ring, const PolyphaseFilter& filter, std::int64_t base,
                           double phi, float& left, float& right) const {
    int p = static_cast<int>(phi);
    // Keeps row p + 1 within the table, which therefore needs rows 0 to 512.
    if (p > 511) p = 511;
    const float f = static_cast<float>(phi - p);
    const float* row0 = filter.table.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(filter.taps);
    const float* row1 = row0 + filter.taps;
    float l = 0.0f;
    float r = 0.0f;
    const std::int64_t first = base - filter.halfTaps + 1;
    for (int k = 0; k < filter.taps; ++k) {
        const std::int64_t n = first + k;
        // Frames before the start count as silence; masked, a negative index would land at the far
        // end of the ring.
        if (n < 0) continue;
        const float c = row0[k] + (row1[k] - row0[k]) * f;
        // The mask stands in for a modulo, so ring_frames has to be a power of two.
        const std::size_t at = static_cast<std::size_t>(n & (ring_frames - 1)) * 2;
        l += c * ring[at];
        r += c * ring[at + 1];
    }
    left = l;
    right = r;
}

bool GyreFxStage::chainOn() const {
    // Ensemble mode 4 turns the chain on whatever the mix is; modes 1 to 3 need a mix above zero.
    return fx.fuzz_amount > 0 || fx.tape_drive > 0 || fx.ens_mode == 4 || (fx.ens_mode >= 1 && fx.ens_mode <= 3 && fx.ens_mix > 0) ||
           fx.bbd_mix > 0 || fx.oil_mix > 0 || fx.rev_amount > 0;
}

void GyreFxStage::renderChunk() {
    for (int i = 0; i < 16; ++i, ++readPos) {
        float l = 0.0f;
        float r = 0.0f;
        if (sameRate) {
            const std::size_t at = static_cast<std::size_t>(readPos & (ring_frames - 1)) * 2;
            l = inRing[at];
            r = inRing[at + 1];
        } else {
            // Integer arithmetic keeps the position exact over long runs. At a host rate of 48000,
            // readPos 1 gives frame 1 with remainder 3900, so phi is about 45.3 of 512.
            const std::int64_t scaled = readPos * hostRateInt;
            const std::int64_t b = floorDiv(scaled, 44100);
            const double phi = static_cast<double>(scaled - b * 44100) / 44100.0 * 512.0;
            readRing(inRing, down, b, phi, l, r);
        }
        chunk[2 * i] = l;
        chunk[2 * i + 1] = r;
    }
    if (chainOn()) {
        for (int i = 0; i < 32; ++i) {
            // The limit of 256 bounds the fixed-point value at 8388608, well inside 32 bits.
            const float v = std::clamp(chunk[i], -256.0f, 256.0f);
            chunkQ15[i] = static_cast<std::int32_t>(std::lround(static_cast<double>(v) * 32768.0));
        }
        if (chainObserver != nullptr) chainObserver(chainContext, chunkQ15, 16);
        qze_fx_process(fxState, &fx, chunkQ15, 16);
        for (int i = 0; i < 32; ++i) chunk[i] = static_cast<float>(chunkQ15[i]) * (1.0f / 32768.0f);
        fxWasOn = true;
    } else if (fxWasOn) {
        // The first chunk after the chain goes off makes one call with zero frames; fxWasOn then
        // stops it from repeating. The chunk itself passes through unchanged.
        if (chainObserver != nullptr) chainObserver(chainContext, chunkQ15, 0);
        qze_fx_process(fxState, &fx, chunkQ15, 0);
        fxWasOn = false;
    }
    for (int i = 0; i < 16; ++i) {
        const std::size_t at = static_cast<std::size_t>((outCount + i) & (ring_frames - 1)) * 2;
        outRing[at] = chunk[2 * i];
        outRing[at + 1] = chunk[2 * i + 1];
    }
    outCount += 16;
}

void GyreFxStage::process(float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) {
        const std::size_t in = static_cast<std::size_t>(inCount & (ring_frames - 1)) * 2;
        inRing[in] = left[i];
        inRing[in + 1] = right[i];
        const std::int64_t t = inCount++;
        // The output runs latencyFrames behind the input. Chunks are rendered ahead of j, so the
        // latency has to cover a whole chunk plus the filters' reach.
        const std::int64_t j = t - latencyFrames;
        float l = 0.0f;
        float r = 0.0f;
        if (sameRate) {
            while (outCount <= j) renderChunk();
            if (j >= 0) {
                const std::size_t at = static_cast<std::size_t>(j & (ring_frames - 1)) * 2;
                l = outRing[at];
                r = outRing[at + 1];
            }
        } else {
            const std::int64_t scaled = j * 44100;
            const std::int64_t b = floorDiv(scaled, hostRateInt);
            const double phi = static_cast<double>(scaled - b * hostRateInt) / static_cast<double>(hostRateInt) * 512.0;
            while (outCount <= b + up.halfTaps) renderChunk();
            readRing(outRing, up, b, phi, l, r);
        }
        left[i] = l;
        right[i] = r;
    }
}

}  // namespace fernhollow
