#pragma once
// The engine's small sound sources and sample buffers: the silent source every slot gets when no
// SoundFont plays it, the sample player that plays one prepared mono buffer in step with the
// transport, buffers resampled to the engine's rate and shared, and the process-wide slot of the
// clean-DI SoundFont that every SoundFont source plays its electric-guitar programs through.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"

namespace ortle::audio {

class SoundFont;

// Fills both outputs with zeros.
void render_silence(std::span<float> left, std::span<float> right);

// Renders silence, ignores every message and never lets the rack put it to sleep.
class SilentSource final : public Instrument {
public:
    void handle_midi(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void render(std::span<float> left, std::span<float> right) override { render_silence(left, right); }
    void render_with_input(std::span<float> left, std::span<float> right, std::span<const float>,
                           std::span<const float>) override {
        render_silence(left, right);
    }
    void all_notes_off(bool) override {}
    void note(std::uint8_t, std::uint8_t, std::uint8_t) override {}
};

Owned<Instrument> new_silent_source();

// Mono samples shared between the desktop side and the players, with their rate.
struct SampleBuffer {
    std::shared_ptr<const std::vector<float>> samples;
    double rate = 0.0;
};

// The first `count` samples at `from_rate` as a buffer at `to_rate`: a copy when the rates are
// equal, straight-line resampling to ⌊count × to ÷ from⌋ samples otherwise, empty for no samples.
SampleBuffer shared_resampled(std::span<const float> samples, std::size_t count, std::uint32_t from_rate,
                              std::uint32_t to_rate);

// Plays its samples from the transport's position while the transport plays (silence past their
// end), on both outputs.
class SamplePlayer final : public Instrument {
public:
    explicit SamplePlayer(SampleBuffer buffer);

    void handle_midi(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void render(std::span<float> left, std::span<float> right) override;
    void all_notes_off(bool) override {}
    void note(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    // Playing: starts at round(seconds × rate) (within 0 and the largest position); else stops.
    void transport(bool playing, double seconds) override;

    bool playing() const { return playing_; }
    std::uint64_t position() const { return position_; }

private:
    bool playing_ = false;
    std::uint64_t position_ = 0;
    std::shared_ptr<const std::vector<float>> samples_;
    double rate_ = 0.0;
};

// Stores the clean-DI SoundFont for the whole process; a second call keeps the first font (none
// is not stored).
void set_shared_soundfont(std::shared_ptr<const SoundFont> soundfont);
// The stored font, or none. Safe from any thread, allocation- and lock-free.
std::shared_ptr<const SoundFont> shared_soundfont();

}  // namespace ortle::audio
