// The SoundFont synthesizer on the audio thread: nothing here allocates, locks or does I/O.
#include "dsp/fluid_synth.hpp"

#include <algorithm>

namespace ortle::audio {

void FluidSoundFontSynth::channel_message(std::uint8_t channel, std::uint8_t command, std::uint8_t data1,
                                          std::uint8_t data2) {
    fluid_synth_t* s = built_.synth.get();
    switch (command & 0xF0) {
        case 0x80: fluid_synth_noteoff(s, channel, data1); break;
        case 0x90: fluid_synth_noteon(s, channel, data1, data2); break;
        case 0xA0: fluid_synth_key_pressure(s, channel, data1, data2); break;
        case 0xB0: fluid_synth_cc(s, channel, data1, data2); break;
        case 0xC0: fluid_synth_program_change(s, channel, data1); break;
        case 0xD0: fluid_synth_channel_pressure(s, channel, data1); break;
        case 0xE0: fluid_synth_pitch_bend(s, channel, (data1 & 0x7F) | ((data2 & 0x7F) << 7)); break;
        default: break;
    }
}

void FluidSoundFontSynth::end_all_notes(bool hard) {
    if (hard) {
        fluid_synth_all_sounds_off(built_.synth.get(), -1);
    } else {
        fluid_synth_all_notes_off(built_.synth.get(), -1);
    }
}

void FluidSoundFontSynth::render(std::size_t frames, float* left, float* right) {
    // FluidSynth takes an int count: long blocks go in pieces.
    constexpr std::size_t kMost = 1 << 20;
    for (std::size_t at = 0; at < frames; at += kMost) {
        const int count = static_cast<int>(std::min(kMost, frames - at));
        fluid_synth_write_float(built_.synth.get(), count, left + at, 0, 1, right + at, 0, 1);
    }
}

void FluidSoundFontSynth::restart_modulation() {
    fluid_synth_t* s = built_.synth.get();
    double speed = 0.0;
    if (fluid_synth_get_chorus_group_speed(s, -1, &speed) != FLUID_OK) return;
    // FluidSynth sets the chorus's modulators up afresh when its speed changes: a change and
    // back. Both are set in place (its thread-safe interface is off).
    fluid_synth_set_chorus_group_speed(s, -1, speed == 1.0 ? 2.0 : 1.0);
    fluid_synth_set_chorus_group_speed(s, -1, speed);
}

}  // namespace ortle::audio
