#pragma once
// A whole effect chain replaced: a tab track's, an audio track's, a MIDI track's, a bus's or the
// master's, each through the road its owner's changes take (a mixer edit, or the project edit
// for a MIDI track), as one undoable change that reaches the engine and tells of itself.

#include <functional>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::document {

// Builds each effect of a chain as the engine would and drops it: the first effect's refusal.
// The program gives the engine's builder; none passes every chain.
using ChainTestBuild = std::function<base::Result<void>(const project::EffectChain&)>;

// Replaces the chain `chain` names with `effects`, every effect test-built first, in the order and
// with the sentences of its owner's own change:
// - a tab track: plug-in state keys that cannot name a state cleared, then under Docs "No track
//   {}." (with the set-up's id) when no set-up has the id, the test build and the effects' value
//   checks, the set-up changed in place and its automation of effects no longer there dropped. A
//   command that names the track by position reads its chain first (tab_chain_at in
//   effect_changes.hpp: "No song is open.", "No track {}." with the position), so that its
//   refusals still come before the test build;
// - the master: the test build and the value checks before Docs is taken, the keys cleared, its
//   automation pruned;
// - an audio track or a bus: the test build before Docs, then the patch of its chain ("No audio
//   track {}.", "No bus {}.");
// - a MIDI track: the test build before Docs, then the patch through the project edit ("No MIDI
//   track {}."). The mixer's entries of the MIDI tracks are the caller's to refresh.
base::Result<DocumentView> replace_chain(Docs& docs, const ChainRef& chain, project::EffectChain effects,
                                         const ChainTestBuild& test_build);

}  // namespace ortle::document
