#pragma once
// The return of an external instrument: a hardware synthesizer played through MIDI output whose
// sound comes back on a hardware input pair. The wrapper passes every message to the inner
// instrument (the MIDI-out source of the synthesizer's port and channel) and plays the input
// pair, gained, in place of the inner instrument's own sound; without that pair in the chunk
// (no input device, a pair beyond its channels) it is silent. Uses the rendering thread's
// hardware I/O (hw_io.hpp). Audio thread: no allocation, no lock.

#include <cstdint>
#include <memory>
#include <span>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/player/instrument.hpp"

namespace ortle::audio {

class ExternalReturn final : public Instrument {
public:
    // `gain` is linear; `latency` the samples between a note sent and its sound coming back.
    ExternalReturn(Owned<Instrument> inner, std::uint32_t latency, float gain, std::uint16_t input_pair);

    void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    // The inner instrument renders first (it sends the block's messages), then the input pair
    // replaces its sound.
    void render(std::span<float> left, std::span<float> right) override;
    // The input of another channel is not used: the sound comes from the hardware.
    void render_with_input(std::span<float> left, std::span<float> right, std::span<const float> input_left,
                           std::span<const float> input_right) override;
    void all_notes_off(bool hard) override;
    void note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t string) override;
    std::uint32_t latency() const override { return latency_; }
    bool reads_thread_state() const override { return true; }

    float gain() const { return gain_; }
    std::uint16_t input_pair() const { return input_pair_; }

private:
    Owned<Instrument> inner_;
    std::uint32_t latency_;
    float gain_;
    std::uint16_t input_pair_;
};

// The return of an external sound source: its input pair, latency in samples and level in dB
// (a NaN level plays at 0 dB).
std::unique_ptr<ExternalReturn> new_external_return(Owned<Instrument> inner, std::uint16_t input_pair,
                                                    std::uint32_t latency, float gain_db);

}  // namespace ortle::audio
