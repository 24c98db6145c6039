// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Rigs of an audio track: per song section the track either runs its own effect chain (with some
// entries switched out and some parameters changed) or a rig, a whole other chain. Each audio
// track has one switcher; the block renderer asks it once per block which chain is current, and
// a change of rig crossfades linearly from the old chain's output to the new one's over 1440
// samples, both chains running meanwhile.
//
// Installing rigs or sections runs on the audio thread between blocks and exchanges contents with
// the command's payload, so the replaced rigs and sections travel back in the command to be freed
// on the desktop side. Selecting and crossfading allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/owned.hpp"

namespace ortle::audio {

// An audio track's rigs with the sections that choose them and the entry used outside every section.
struct RigSet {
    cmd::RigSection default_entry;
    std::vector<cmd::RigSection> sections;  // sorted by start
    std::vector<Owned<EffectChain>> rigs;
};

inline constexpr std::uint32_t kRigCrossfade = 1440;

struct RigSwitcher {
    enum class Selection : std::uint8_t { None = 0, Section = 1, Reselect = 2 };
    enum class FadeFrom : std::uint8_t { None, OwnChain, Rig };

    cmd::RigSection default_entry;
    std::vector<cmd::RigSection> sections;
    std::vector<Owned<EffectChain>> rigs;

    std::optional<std::size_t> current;  // the rig in use; none: the track's own chain
    Selection selection = Selection::None;
    std::size_t selected = 0;  // the section, while `selection` is Section

    FadeFrom fade_from = FadeFrom::None;
    std::size_t previous = 0;  // the rig the fade comes from, while `fade_from` is Rig
    std::uint32_t remaining = 0;

    std::array<float, kRigCrossfade> work_left{};
    std::array<float, kRigCrossfade> work_right{};

    bool fading() const { return fade_from != FadeFrom::None; }
};

// Installs a rig set: the context byte reaches every effect of the new rigs; entries naming a rig
// the set does not have use the own chain; the selection stays only when the selected section is
// the same in both lists; the current rig stays while its index exists; no fade runs afterwards.
// `set` holds the replaced rigs and sections afterwards.
void rig_set_rigs(RigSwitcher& switcher, RigSet& set, std::uint8_t context);

// Installs new sections and default entry against the installed rigs, as above; the replaced ones
// are left in the arguments.
void rig_set_sections(RigSwitcher& switcher, cmd::RigSection& default_entry, std::vector<cmd::RigSection>& sections);

// Chooses the section at `time` (the last one starting at most 1e-6 after it; none before the
// first or when not selecting by time) and applies its entry (or the default one) when the choice
// changed: a new rig is reset, takes the entry's bypass flags and settings and fades in from the
// chain before it; back to the own chain fades from the rig. True when the choice changed.
bool rig_select(RigSwitcher& switcher, bool by_time, double time, EffectChain* track_chain);

// Whether the block renderer needs to ask `rig_select` this block.
bool rig_needs_select(const RigSwitcher& switcher);

// Processes a block of the track in place: through the current chain, and during a fade through
// both chains, mixing x = 1 − max(remaining − k, 0) ÷ 1440 of the new one's output with the rest
// of the old one's. `track_chain` may be none (an empty chain).
void rig_crossfade(RigSwitcher& switcher, EffectChain* track_chain, std::span<float> left, std::span<float> right);

}  // namespace ortle::audio
