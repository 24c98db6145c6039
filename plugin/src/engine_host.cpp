// The engine host's set-up side: construction, preparation (the resampling kernel, the ring and
// the latency), patch publication and the panel MIDI producer. The audio-thread side is in
// engine_host_audio.cpp.
#include "engine_host.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fernhollow {

void ensureEngineTables() {
    static std::once_flag once;
    std::call_once(once, [] { qze_tables_ready(); });
}

// Each term comes from the one before by the factor y / k², which avoids large factorials. For x =
// 2, y is 1 and the terms 1, 1, 0.25, 0.028 already add up to about 2.278. It stops when a term no
// longer matters to the sum.
double bessel_i0(double x) {
    const double y = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 63; ++k) {
        term = term * y / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term < sum * 1e-12) break;
    }
    return sum;
}

EngineHost::EngineHost() {
    // The shared tables come before qze_init sets up the engine. Each patch slot is initialised
    // too, so none holds an unset patch before the first publishPatch.
    ensureEngineTables();
    engineState.reset(new std::uint8_t[qze_state_size()]());
    qze_init(engine());
    qze_patch_init(&patch);
    for (auto& slot : patchSlots) qze_patch_init(&slot);
    hostMidi.assign(host_midi_capacity, QueuedMidiEvent{});
    prepare(44100.0, 0);
}

EngineHost::~EngineHost() { destroy(); }

void EngineHost::destroy() {
    engineState.reset();
    // Swapping with an empty vector gives the memory back, which clear() would not. A second call,
    // as from the destructor, finds nothing left to release.
    std::vector<QueuedMidiEvent>().swap(hostMidi);
    std::vector<float>().swap(outRing);
    std::vector<float>().swap(kernel);
}

void EngineHost::prepare(double sampleRate, int /*blockSize*/) {
    if (!(sampleRate > 1000.0)) sampleRate = 44100.0;
    hostRate = sampleRate;
    hostRateInt = static_cast<std::int64_t>(std::round(sampleRate));
    atEngineRate = hostRateInt == engine_rate;
    if (atEngineRate) {
        halfTaps = 0;
        taps = 0;
        kernel.clear();
    } else {
        // Below the engine's rate the cutoff drops and the kernel widens to match: 48000 Hz gives
        // 64 taps and fc 0.92, 22050 Hz gives 128 taps and fc 0.46.
        const double ratio = std::min(static_cast<double>(hostRateInt) / 44100.0, 1.0);
        halfTaps = static_cast<std::int32_t>(std::ceil(32.0 / ratio));
        taps = 2 * halfTaps;
        const double fc = 0.92 * ratio;
        const double norm = bessel_i0(9.0);
        kernel.assign(static_cast<std::size_t>(taps) * kernel_rows, 0.0f);
        std::vector<double> row(static_cast<std::size_t>(taps));
        for (int p = 0; p < kernel_rows; ++p) {
            // Steps of 1/512, so the 513 rows cover the fractions 0 to 1 with both ends.
            const double f = p * 0.001953125;
            double sum = 0.0;
            for (int k = 0; k < taps; ++k) {
                const double x = (k - halfTaps + 1) - f;
                const double r = x / halfTaps;
                const double w = std::fabs(r) < 1.0 ? bessel_i0(9.0 * std::sqrt(1.0 - r * r)) / norm : 0.0;
                const double a = M_PI * fc * x;
                // The limit of sin(a) / a at zero, where the division is undefined.
                const double s = std::fabs(a) < 1e-9 ? 1.0 : std::sin(a) / a;
                row[static_cast<std::size_t>(k)] = s * fc * w;
                sum += row[static_cast<std::size_t>(k)];
            }
            float* out = &kernel[static_cast<std::size_t>(p) * static_cast<std::size_t>(taps)];
            // Dividing by the sum makes each row add up to 1, so a constant signal keeps its level
            // at every fraction.
            for (int k = 0; k < taps; ++k) out[k] = static_cast<float>(row[static_cast<std::size_t>(k)] / sum);
        }
    }
    // In host samples: 64 at 44100 Hz, and (32 + 64) * 48000 / 44100, rounded to 104, at 48000 Hz.
    latencySamples = static_cast<std::int32_t>(
        std::round(static_cast<double>(halfTaps + lookahead) * static_cast<double>(hostRateInt) / 44100.0));
    // Doubling keeps the length a power of two, which the mask needs. With 64 taps the minimum is
    // 1536 frames, so the ring gets 2048. The mask counts frames, not single floats.
    std::int64_t length = 1024;
    while (length < 4 * static_cast<std::int64_t>(taps) + 1280) length *= 2;
    outRing.assign(static_cast<std::size_t>(length) * 2, 0.0f);
    outRingMask = length - 1;
    reset();
}

void EngineHost::publishPatch(const qze_patch_t& p) {
    std::lock_guard<std::mutex> guard(publishLock);
    std::memcpy(&patchSlots[writerSlot], &p, sizeof(qze_patch_t));
    // The exchange hands over the filled slot and takes back the one that was shared, so the
    // writer never fills a slot in use elsewhere. At first slot 0 goes out as 4 and slot 2 comes
    // back; the mask removes the 4 that marks a published slot.
    const std::int32_t old = sharedSlot.exchange(writerSlot | 4, std::memory_order_seq_cst);
    writerSlot = old & 3;
}

void EngineHost::pushPanelMidi(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const std::uint32_t w = panelMidiWrite.load(std::memory_order_relaxed);
    const std::uint32_t r = panelMidiRead.load(std::memory_order_acquire);
    // The counters run freely and wrap; the unsigned difference stays right across the wrap.
    if (w - r >= panel_midi_capacity) {
        midiDropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    PanelMidiEvent& e = panelMidi[w % panel_midi_capacity];
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    e.length = 3;
    // Stored last with release order, so a reader that sees the new count also sees the finished
    // event.
    panelMidiWrite.store(w + 1, std::memory_order_release);
}

}  // namespace fernhollow
