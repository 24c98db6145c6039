#pragma once
// A source rack that records what the song player sends it, each message stamped with the
// frame of the block at which it arrived (the test sets `frame` before each segment). Room for
// the messages is reserved up front, so recording allocates nothing until that room runs out.
//
//   RecordingRack rack;
//   rack.frame = 64;
//   play_segment(player, rack, 64);
//   rack.notes_on()  // the note ons, in order

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/player/rack_ops.hpp"
#include "ortle/audio/player/song_player.hpp"

namespace ortle::audio::testing {

enum class RackCall : std::uint8_t { Midi, Note, NotesOff, SetParam, SetTempo };

struct RackMessage {
    RackCall call = RackCall::Midi;
    std::uint64_t frame = 0;
    RackSlot slot;
    std::uint8_t channel = 0;
    std::uint8_t status = 0;  // Midi; 0x90 for a Note
    std::uint8_t data1 = 0;   // key of a Note
    std::uint8_t data2 = 0;   // velocity of a Note
    std::uint8_t string_index = 0;
    bool hard = false;       // NotesOff
    std::uint64_t effect = 0;  // SetParam
    std::string_view name;     // SetParam: the parameter's name in the test effects' table
    float value = 0;           // SetParam value, SetTempo bpm
};

class RecordingRack final : public RackOps {
public:
    explicit RecordingRack(std::size_t room = 1 << 16) { messages.reserve(room); }

    void rack_midi(RackSlot slot, std::uint8_t channel, std::uint8_t status, std::uint8_t data1,
                   std::uint8_t data2) override;
    void rack_note(RackSlot slot, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity,
                   std::uint8_t string_index) override;
    void rack_notes_off(bool hard) override;
    void rack_set_param(std::uint16_t slot, std::uint64_t effect, ParamIndex param_index, float value) override;
    void rack_set_tempo(float bpm) override;

    // The messages of one kind, in order (tempo calls are many: they are left out of `all`).
    std::vector<RackMessage> of(RackCall call) const;
    std::vector<RackMessage> notes_on() const { return of(RackCall::Note); }
    // Channel messages with this status (0x80 note off, 0xB0 controller, …), in order.
    std::vector<RackMessage> midi(std::uint8_t status) const;
    // Controller messages of one controller number, in order.
    std::vector<RackMessage> controllers(std::uint8_t controller) const;
    void clear() { messages.clear(); }

    std::uint64_t frame = 0;
    std::vector<RackMessage> messages;
};

// A hook object that counts what the player asks of the render state.
struct CountingHooks final : PlayerHooks {
    void clear_delay_lines() override { ++delay_clears; }
    void set_bus_tempo(float bpm) override {
        ++bus_tempos;
        last_bus_tempo = bpm;
    }
    void reset_loudness() override { ++loudness_resets; }
    bool synced_start(double song_tick, PlaySubset subset) override {
        if (!sync) return false;
        synced_song_tick = song_tick;
        synced_subset = subset;
        return true;
    }

    bool sync = false;
    int delay_clears = 0;
    int bus_tempos = 0;
    float last_bus_tempo = 0;
    int loudness_resets = 0;
    std::optional<double> synced_song_tick;
    PlaySubset synced_subset;
};

// Plays `frames` frames in calls of at most 64, as the block renderer does, setting the rack's
// frame before each call; returns the frames each call covered.
std::vector<std::uint32_t> play_frames(SongPlayer& player, RecordingRack& rack, std::uint64_t frames);

}  // namespace ortle::audio::testing
