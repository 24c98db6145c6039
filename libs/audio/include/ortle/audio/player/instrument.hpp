#pragma once
// The sound-source interface: what the engine's source rack drives for every tablature and MIDI
// track (the SoundFont instrument, MIDI out, samplers, plug-in instruments, silence). Every
// operation runs on the audio thread and must not allocate, lock or wait.

#include <cstdint>
#include <span>

namespace ortle::audio {

class Instrument {
public:
    virtual ~Instrument() = default;

    // One channel message: `status` is the command in the upper four bits (0x80..0xE0) with the
    // lower four clear; the channel travels separately.
    virtual void handle_midi(std::uint8_t channel, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
    // Writes the source's sound for one block into both buffers (same length), replacing them.
    virtual void render(std::span<float> left, std::span<float> right) = 0;
    // Renders one block with another channel's sound as input; sources that take no input
    // render as `render` does.
    virtual void render_with_input(std::span<float> left, std::span<float> right, std::span<const float> /*input_left*/,
                                   std::span<const float> /*input_right*/) {
        render(left, right);
    }
    // Ends every note: at once when `hard`, through its release otherwise.
    virtual void all_notes_off(bool hard) = 0;
    // Starts a note (velocity 0 ends it) played on a known string of a fretted instrument; the
    // string counts as a sampler profile's string does. Sources that do not use the string take
    // the note as a note on through `handle_midi`.
    virtual void note(std::uint8_t channel, std::uint8_t key, std::uint8_t velocity, std::uint8_t /*string*/) {
        handle_midi(channel, 0x90, key, velocity);
    }
    // How many samples the source's sound lags its messages.
    virtual std::uint32_t latency() const { return 0; }
    // The transport's state, for sources that follow the song position: with `playing` the source
    // continues from `seconds`, otherwise it stops. Note-driven sources ignore it.
    virtual void locate(bool /*playing*/, double /*seconds*/) {}
    // Whether the source follows General MIDI (the SoundFont, a MIDI port): it then takes the
    // track's set-up and mixing messages (bend range, volume, pan, program) and hears the bends
    // and bank selects of every track that shares its channels. Other sources (plug-in
    // instruments) hear their own track's notes and controllers only.
    virtual bool general_midi() const { return true; }
    // True when the source is silent and stays so until its next note: the rack may then stop
    // rendering it once its effects are quiet too. False means it is never skipped.
    virtual bool is_idle() const { return false; }
    // Whether rendering reads what the rendering thread holds for the current chunk (hardware
    // input pairs): such a source renders chunk by chunk with the rest of the graph, never ahead
    // of it.
    virtual bool reads_thread_state() const { return false; }

protected:
    Instrument() = default;
    Instrument(const Instrument&) = default;
    Instrument& operator=(const Instrument&) = default;
};

}  // namespace ortle::audio
