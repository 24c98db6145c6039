#pragma once
// A whole effect chain replaced: a tab track's, an audio track's, a MIDI track's, a bus's or the
// master's, each through the road its owner's changes take (a mixer edit, or the project edit
// for a MIDI track), as one undoable change that reaches the engine and tells of itself.

#include <cstdint>
#include <functional>
#include <string>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::document {

// Whose chain is replaced: a tab track by its position in the song, an audio track, a MIDI
// track or a bus by id, or the master.
struct ChainOwner {
    enum class Kind : std::uint8_t { Tab, Audio, Midi, Bus, Master };
    Kind kind = Kind::Master;
    std::uint64_t track = 0;  // Tab only
    std::string id;           // Audio, Midi and Bus only
};

// Builds each effect of a chain as the engine would and drops it: the first effect's refusal.
// The program gives the engine's builder; none passes every chain.
using ChainTestBuild = std::function<base::Result<void>(const project::EffectChain&)>;

// Replaces the owner's chain with `chain`, every effect test-built first, in the order and with
// the sentences of the owner's own change:
// - a tab track: plug-in state keys that cannot name a state cleared, then under Docs "No track
//   {}." past the song's tracks, the test build and the effects' value checks, the set-up changed
//   in place and its automation of effects no longer there dropped;
// - the master: the test build and the value checks before Docs is taken, the keys cleared, its
//   automation pruned;
// - an audio track or a bus: the test build before Docs, then the patch of its chain ("No audio
//   track {}.", "No bus {}.");
// - a MIDI track: the test build before Docs, then the patch through the project edit ("No MIDI
//   track {}."). The mixer's entries of the MIDI tracks are the caller's to refresh.
base::Result<DocumentView> replace_chain(Docs& docs, const ChainOwner& owner, project::EffectChain chain,
                                         const ChainTestBuild& test_build);

}  // namespace ortle::document
