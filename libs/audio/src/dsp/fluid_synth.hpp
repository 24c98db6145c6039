#pragma once
// The FluidSynth synthesizer behind `SoundFontSynth`, shared by the two halves of its unit: built
// on the desktop side (soundfont.cpp), played on the audio thread (soundfont_audio.cpp), where
// FluidSynth neither locks (its thread-safe interface is off) nor, with the one-thread OpenMP
// regions run in place (openmp_one_thread.cpp), allocates.

#include <fluidsynth.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "ortle/audio/dsp/soundfont_instrument.hpp"

namespace ortle::audio {

// Held around every making of a synthesizer, every load of a font into one up to the point where
// it has taken the font's samples (soundfont.cpp) and every deletion of a synthesizer, in the
// whole process. FluidSynth shares a font's samples between the synthesizers that load the same
// file through a process-wide cache whose reference count a load raises after the cache has let
// go of its own lock: two loads at once (the live engine and an export's rack, two exports, the
// tracks of one rack) can lose a count, and the samples are then freed while a synthesizer still
// plays them. Never taken on the audio thread, which neither loads fonts nor deletes synthesizers:
// the live rack's new slots get synthesizers built by the engine's push on the sending thread
// (try_push_command), and what it lets go of is freed on the desktop side (release.hpp); an
// offline render's rack builds and frees them on its own thread.
std::mutex& fluid_font_lock();

struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const {
        const std::lock_guard hold(fluid_font_lock());
        delete_fluid_synth(s);
    }
};
using SettingsHandle = std::unique_ptr<fluid_settings_t, SettingsDeleter>;
using SynthHandle = std::unique_ptr<fluid_synth_t, SynthDeleter>;

struct BuiltSynth {
    SettingsHandle settings;
    SynthHandle synth;
};

class FluidSoundFontSynth final : public SoundFontSynth {
public:
    FluidSoundFontSynth(BuiltSynth built, std::shared_ptr<const SoundFont> font)
        : built_(std::move(built)), font_(std::move(font)) {}
    ~FluidSoundFontSynth() override {
        // The synthesizer goes before its settings.
        built_.synth.reset();
    }

    void channel_message(std::uint8_t channel, std::uint8_t command, std::uint8_t data1, std::uint8_t data2) override;
    void end_all_notes(bool hard) override;
    void render(std::size_t frames, float* left, float* right) override;
    void restart_modulation() override;
    std::size_t block_frames() const override {
        const int frames = fluid_synth_get_internal_bufsize(built_.synth.get());
        return frames > 0 ? static_cast<std::size_t>(frames) : 1;
    }
    double modulation_period() const override {
        double speed = 0.0;
        if (fluid_synth_get_chorus_group_speed(built_.synth.get(), -1, &speed) != FLUID_OK) return 0.0;
        return speed > 0.0 ? 1.0 / speed : 0.0;
    }

private:
    BuiltSynth built_;
    std::shared_ptr<const SoundFont> font_;
};

}  // namespace ortle::audio
