// A tiny LV2 plug-in for the host's latency tests, built from lv2-dev and never shipped: a stereo
// delay of "delay" frames (0 to 4096, 64 by default) that reports the delay on its lv2:reportsLatency
// output, as lookahead limiters do. It writes the report in run() only, so a host that reads the
// output before a run() reads what it put there itself. A new delay starts from silence.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t most = 4096;

enum Port : std::uint32_t { in_left, in_right, out_left, out_right, delay_port, latency_port, port_count };

struct Probe {
    float* ports[port_count] = {};
    std::vector<float> ring[2];
    std::uint32_t at = 0;
    std::uint32_t delay = 0;
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*) {
    auto* p = new Probe;
    for (auto& ring : p->ring) ring.assign(most, 0.0f);
    return p;
}

void connect_port(LV2_Handle handle, std::uint32_t port, void* data) {
    if (port < port_count) static_cast<Probe*>(handle)->ports[port] = static_cast<float*>(data);
}

std::uint32_t delay_of(float value) {
    if (!(value > 0)) return 0;
    return std::min(most - 1, static_cast<std::uint32_t>(std::lround(value)));
}

void run(LV2_Handle handle, std::uint32_t frames) {
    auto* p = static_cast<Probe*>(handle);
    const std::uint32_t wanted = p->ports[delay_port] != nullptr ? delay_of(*p->ports[delay_port]) : 0;
    if (wanted != p->delay) {
        p->delay = wanted;
        for (auto& ring : p->ring) std::fill(ring.begin(), ring.end(), 0.0f);
    }
    for (std::uint32_t c = 0; c < 2; ++c) {
        const float* in = p->ports[in_left + c];
        float* out = p->ports[out_left + c];
        std::uint32_t at = p->at;
        for (std::uint32_t i = 0; i < frames; ++i) {
            p->ring[c][at] = in != nullptr ? in[i] : 0.0f;
            const float delayed = p->ring[c][(at + most - p->delay) % most];
            if (out != nullptr) out[i] = delayed;
            at = (at + 1) % most;
        }
    }
    p->at = (p->at + frames) % most;
    if (p->ports[latency_port] != nullptr) *p->ports[latency_port] = static_cast<float>(p->delay);
}

void cleanup(LV2_Handle handle) { delete static_cast<Probe*>(handle); }

const LV2_Descriptor descriptor{"urn:tunvale:test:latency", instantiate, connect_port, nullptr, run, nullptr, cleanup,
                                nullptr};

}  // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
