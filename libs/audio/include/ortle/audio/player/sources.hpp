#pragma once
// The engine's small sound sources and sample buffers: the SoundFont source of a track that plays
// through the built-in synthesizer, the silent source every slot gets when no SoundFont plays it,
// the sample player that plays one prepared mono buffer in step with the
// transport, buffers resampled to the engine's rate and shared, and the process-wide slot of the
// clean-DI SoundFont that every SoundFont source plays its electric-guitar programs through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ortle/audio/dsp/soundfont_instrument.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {

class Engine;
class MidiPortLayer;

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
    void note(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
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
    void note(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    // Playing: starts at round(seconds × rate) (within 0 and the largest position); else stops.
    void locate(bool playing, double seconds) override;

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

// The SoundFont source for the song's font at the rate, with the stored clean-DI font as its second
// synthesizer when one is stored; the synthesizer's own text when either cannot be built.
base::Result<std::unique_ptr<SoundFontInstrument>> new_soundfont_source_with_shared(std::shared_ptr<const SoundFont> soundfont,
                                                                                   std::uint32_t sample_rate);

// The SoundFont source for the font at the rate, or the silent source when there is no font or
// its source cannot be built (the text is dropped). Built on the caller's thread.
Owned<Instrument> soundfont_or_silence(std::shared_ptr<const SoundFont> soundfont, std::uint32_t sample_rate);

// `count` sources of soundfont_or_silence for the font at the rate, built side by side on the
// caller's thread and up to one helper thread per further core the process may use (at most
// `threads` threads in all, 0: no limit but the cores); each is the source soundfont_or_silence
// builds. Built in turn on the caller's thread when no helper can be started.
std::vector<Owned<Instrument>> soundfonts_or_silence(const std::shared_ptr<const SoundFont>& soundfont,
                                                     std::uint32_t sample_rate, std::size_t count,
                                                     std::size_t threads = 0);

// soundfont_or_silence for the running engine's font and rate: the source the desktop side
// installs for a track that plays through the built-in synthesizer.
Owned<Instrument> make_soundfont_source(const Engine& engine);

// The source of a track that plays an outside instrument: the output port `port` of the layer
// opened with its sending thread, every message but drums forced onto `channel` when one is
// given; or the port code's text unchanged.
base::Result<Owned<Instrument>> make_midi_out_source(MidiPortLayer& ports, std::string_view port,
                                                     std::optional<std::uint8_t> channel);

}  // namespace ortle::audio
