// Patches reach the engine from presets and the panel, whole and unchecked: 496 arbitrary patch
// bytes, then a tempo and MIDI messages, rendered. The output must stay within 16 bits, the
// voice count within 16, and nothing may read or write outside the engine's records.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.hpp"
#include "qze.h"

namespace {

qze_engine_t *engine() {
    static qze_engine_t *e = [] {
        qze_tables_ready();
        return static_cast<qze_engine_t *>(std::aligned_alloc(64, (qze_state_size() + 63) & ~size_t{63}));
    }();
    return e;
}

void render(qze_engine_t *e, int32_t *out) {
    qze_render(e, out);
    for (int i = 0; i < 256; ++i) ortle::fuzz::check(out[i] >= -32768 && out[i] <= 32767);
    ortle::fuzz::check(qze_active_voices(e) <= 16);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qze_engine_t *e = engine();
    qze_init(e);
    qze_patch_t patch;
    std::memset(&patch, 0, sizeof patch);
    std::memcpy(&patch, data, size < sizeof patch ? size : sizeof patch);
    qze_set_patch(e, &patch);
    size_t at = sizeof patch;
    if (at + 2 <= size) {
        qze_set_tempo(e, static_cast<uint32_t>(data[at] | (data[at + 1] << 8)) * 4);
        at += 2;
    }
    int32_t out[256];
    int blocks = 0;
    int messages = 0;
    while (at < size && blocks < 48) {
        const size_t count = size - at < 3 ? size - at : 3;
        qze_midi(e, data + at, count);
        at += count;
        if (++messages % 3 == 0) {
            render(e, out);
            ++blocks;
        }
    }
    for (int b = 0; b < 8; ++b) render(e, out);
    // The effects chain on its own, at a frame count that is no multiple of its sub-blocks.
    qze_fx_process(e->fx, &patch.fx, e->mix, 37);
    return 0;
}
