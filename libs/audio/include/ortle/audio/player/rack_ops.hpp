#pragma once
// What the song player sends to the sound sources: the operations of the source rack it uses,
// behind one interface (the engine's rack, a private rack of an offline render, a recording
// fake in tests), and the translation of a timeline's channel settings into channel messages.
// Every operation runs on the audio thread and must not allocate, lock or wait.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ortle/audio/dsp/effect_params.hpp"

namespace ortle::audio {

// A rack slot, or none for every slot.
using RackSlot = std::optional<std::uint16_t>;

class RackOps {
public:
    // One channel message (status 0x80..0xE0, channel apart) to one slot or to every slot; a
    // slot beyond the sources does nothing.
    virtual void rack_midi(RackSlot slot, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2) = 0;
    // A General MIDI set-up or mixing message of a track (bend range, volume, pan, program and
    // bank, effect sends): for the track's source only when it is a General MIDI one (the
    // SoundFont, a MIDI port); others (plug-in instruments) keep their own settings.
    virtual void rack_setup_midi(std::uint16_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                                 std::uint8_t data2) {
        rack_midi(track, channel, status, data1, data2);
    }
    // A message of a track's channel that every General MIDI source on that channel hears (a
    // bend, a bank select), and the track's own source whatever it is unless it is `setup`.
    virtual void rack_channel_midi(std::uint16_t track, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                                   std::uint8_t data2, bool setup) {
        (void)track;
        (void)setup;
        rack_midi(std::nullopt, channel, status, data1, data2);
    }
    // A note on with the string it is played on.
    virtual void rack_note(RackSlot slot, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                           std::uint8_t string_index) = 0;
    // Ends every note of every source: at once when `hard`, through the release otherwise.
    virtual void rack_notes_off(bool hard) = 0;
    // Sets a parameter of an effect of a slot's chain by its index in the effect's table.
    virtual void rack_set_param(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, float value) = 0;
    // An automation lane drives the parameter in the next chunk (Effect::follow_lane); given
    // before the lane's value. Racks without chains ignore it.
    virtual void rack_follow_lane(std::uint16_t /*slot*/, std::uint64_t /*effect*/, ParamIndex /*param_index*/,
                                  double /*start*/, double /*integral*/) {}
    // The song tempo for the sources' chains; the rack ignores changes of at most 0.01.
    virtual void rack_set_tempo(float bpm) = 0;

protected:
    ~RackOps() = default;
};

// The runs of chunks a rack keeps rendered ahead of their mix (an offline render's pool).
inline constexpr std::size_t kRackAheadRuns = 4;

inline constexpr std::uint8_t kNoteOffStatus = 0x80;
inline constexpr std::uint8_t kControlStatus = 0xB0;
inline constexpr std::uint8_t kProgramStatus = 0xC0;
inline constexpr std::uint8_t kPitchBendStatus = 0xE0;

// Sends a channel setting of kind 0..6 (program with optional bank select, pan, reverb, chorus,
// modulation, pitch bend in cents, any controller) as channel messages for the track's source.
// Bank selects and pitch bends go to every General MIDI source on the channel; program, pan and
// the effect sends are set-up (rack_setup_midi); other kinds do nothing.
void send_timeline_setting(RackOps& rack, std::uint16_t track, std::uint8_t channel, std::uint8_t kind,
                           std::uint8_t data1, std::uint8_t data2, std::uint8_t data3);

// The controller 7 value of a track's level v (0..127): scaled so that the track's base level
// plays at 100 (unless the base is 0), then by the level offset in dB (10^(dB/40)).
std::uint8_t channel_volume(double level, std::uint8_t base_level, float offset_db);
// The controller 7 value of a track without a level of its own: 100, then the level offset.
std::uint8_t default_channel_volume(float offset_db);

}  // namespace ortle::audio
