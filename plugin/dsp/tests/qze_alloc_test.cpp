// The audio path allocates nothing: notes, MIDI, patch and tempo changes, the render with every
// voice and every effect busy, and the effects chain on its own.

#include <gtest/gtest.h>

#include <vector>

#include "alloc_counter.hpp"
#include "qze.h"
#include "qze_support.hpp"

using ortle::base::testing::AllocationCounter;
using qze_test::Engine;

namespace {

qze_patch_t dense_patch() {
    qze_patch_t p;
    qze_patch_init(&p);
    for (int n = 0; n < 3; ++n) {
        p.osc[n].flags = OSC_ON;
        p.osc[n].drift = 40;
        p.osc[n].warp = 9000;
    }
    p.noise.amp = 4000;
    p.filt[0].type = QZE_FILTER_LADDER;
    p.filt[1].type = QZE_FILTER_LP4;
    p.serpar = 16000;
    p.modosc = {7, 1, 2, 3, 0, 0, 9000, 9000, 9000, 0};
    for (int k = 0; k < 4; ++k) p.lfo[k].wave = static_cast<uint8_t>(k * 2);
    for (int i = 0; i < 16; ++i) p.mod[i] = {static_cast<uint8_t>(1 + i), static_cast<uint8_t>(1 + i), 3000};
    p.fx.fuzz_amount = 10000;
    p.fx.tape_drive = 10000;
    p.fx.tape_wow = 8000;
    p.fx.ens_mode = QZE_ENS_I_II;
    p.fx.bbd_mix = 10000;
    p.fx.oil_mix = 10000;
    p.fx.rev_amount = 10000;
    return p;
}

TEST(AudioPath, AllocatesNothing) {
    Engine e;
    const qze_patch_t p = dense_patch();
    std::vector<int32_t> out(256);
    const uint8_t messages[][3] = {{0x90, 60, 100}, {0xB0, 1, 64}, {0xB0, 18, 3}, {0xE0, 1, 90}, {0xD0, 40, 0},
                                   {0xB0, 64, 127}, {0x80, 60, 0},  {0xB0, 64, 0}, {0xB0, 123, 0}};
    AllocationCounter counter;
    qze_set_patch(e.get(), &p);
    qze_set_tempo(e.get(), 40000);
    for (int n = 0; n < 20; ++n) qze_note_on(e.get(), 40 + n, 90);
    for (const auto &m : messages) qze_midi(e.get(), m, 3);
    qze_note_slide(e.get(), 45, 47, 90);
    for (int b = 0; b < 50; ++b) qze_render(e.get(), out.data());
    qze_all_notes_off(e.get());
    qze_render(e.get(), out.data());
    qze_fx_t fx = p.fx;
    fx.rev_type = QZE_REV_SPRING;
    fx.fx_sync = 0x59;
    qze_fx_process(e->fx, &fx, e->mix, 128);
    qze_fx_process(e->fx, &fx, e->mix, 0);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

}  // namespace
