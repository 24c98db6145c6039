#pragma once
// The engine's flat chain table: for each index of the chain address space (engine_command.hpp),
// where the chain of that place lives and whether one is built there. The command applier marks
// the chains as it installs them and reads the table to apply an effect record with one lookup.
// Rendering thread: a fixed array, nothing allocates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "ortle/audio/engine/engine_command.hpp"

namespace ortle::audio {

enum class ChainHome : std::uint8_t { None, Rack, Audio, Bus, Master };

struct ChainEntry {
    ChainHome home = ChainHome::None;
    std::uint16_t index = 0;  // the rack slot, audio track or bus (0 for the master)
    bool built = false;       // a chain is installed there
};

class ChainTable {
public:
    // Every place of the address space with its home, no chain built yet.
    ChainTable() {
        for (std::uint16_t i = 0; i < cmd::kChainRackSlots; ++i) entries_[cmd::ChainIndex::rack(i)] = {ChainHome::Rack, i};
        for (std::uint16_t i = 0; i < cmd::kChainAudioTracks; ++i) {
            entries_[cmd::ChainIndex::audio(i)] = {ChainHome::Audio, i};
        }
        for (std::uint16_t i = 0; i < cmd::kChainBuses; ++i) entries_[cmd::ChainIndex::bus(i)] = {ChainHome::Bus, i};
        entries_[cmd::ChainIndex::master()] = {ChainHome::Master, 0};
    }

    // The entry at `chain`; none past the table.
    ChainEntry at(std::uint16_t chain) const { return chain < entries_.size() ? entries_[chain] : ChainEntry{}; }

    // Marks whether a chain is built at the place; places out of their kind's range change nothing.
    void set_rack(std::size_t slot, bool built) { set(cmd::ChainIndex::rack(slot), built); }
    void set_audio(std::size_t track, bool built) { set(cmd::ChainIndex::audio(track), built); }
    void set_bus(std::size_t bus, bool built) { set(cmd::ChainIndex::bus(bus), built); }
    void set_master(bool built) { set(cmd::ChainIndex::master(), built); }

private:
    void set(std::uint16_t chain, bool built) {
        if (chain < entries_.size()) entries_[chain].built = built;
    }

    std::array<ChainEntry, cmd::kChainTableSize> entries_{};
};

}  // namespace ortle::audio
