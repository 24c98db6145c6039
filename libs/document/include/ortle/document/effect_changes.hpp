#pragma once
// The document's part of an effect parameter or bypass edit: the chain a chain reference names,
// the recording of a changed effect as its own undo step or joined to the last one, and the one
// parameter-set and bypass operation every kind of chain goes through, which records the change
// and tells the engine.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::document {

// The chain `chain` names in the document: the tab track set-up, audio track, MIDI track or bus
// of its id, or the master's; none when no such track or bus exists.
project::EffectChain* find_chain(OpenDocument& document, const ChainRef& chain);
const project::EffectChain* find_chain(const OpenDocument& document, const ChainRef& chain);
// The same among the set-ups and the arrangement given (working copies of an edit): the first
// owner with the id.
project::EffectChain* find_chain(std::vector<project::TrackSetup>& setups, project::Arrangement& arrangement,
                                 const ChainRef& chain);
// The same, or the sentence for a chain that does not exist: "No track {}.", "No audio track
// {}.", "No MIDI track {}." or "No bus {}." with the id.
base::Result<const project::EffectChain*> named_chain(const OpenDocument& document, const ChainRef& chain);

// The chain of the tab track at position `track` (its set-up's id), as a command that names a
// tab track by position reads it: "No track {}." (the position + 1) past the song's tracks. The
// second reads it under Docs, after "No song is open.".
base::Result<ChainRef> tab_chain_at(const OpenDocument& document, std::uint64_t track);
base::Result<ChainRef> tab_chain_at(Docs& docs, std::uint64_t track);

// One change to an effect: `param` set to `value`, or, with `param` empty, the bypass flag set.
struct EffectChange {
    std::string param;  // empty for the bypass flag
    float value = 0;
    bool bypass = false;
};

// The effect with the change made.
project::EffectSpec changed_copy(const project::EffectSpec& stored, const EffectChange& change);

// The joinable-or-new-step rule of the parameter and bypass edits, on the document as it stands:
// writes `changed` over the effect at `slot` of the chain, made at `now`. `param` is the
// parameter changed (empty for a bypass flag); the run goes by the effect's id, on a MIDI
// track's chain by `param`. The caller found the effect (the chain exists) and saw it change.
void record_effect_change(OpenDocument& document, const ChainRef& chain, std::size_t slot, std::string_view param,
                          project::EffectSpec changed, std::chrono::steady_clock::time_point now);

// Records the change when it changes the effect at `slot` of the chain (found by the caller):
// the document's part of every parameter and bypass edit. An unchanged effect records nothing.
void apply_effect_change(OpenDocument& document, const ChainRef& chain, std::size_t slot, const EffectChange& change,
                         std::chrono::steady_clock::time_point now);

// One value of the effect at `slot` of `chain`, stored as given (unclamped), and sent to the
// engine even when unchanged, so that the engine holds what the document shows. An unchanged
// value records nothing; a changed one joins the last parameter edit's step when that edit was
// on the same chain, the step is the document's last and the document is not at its saved
// change, within 500 ms for an effect already in the step and 100 ms for another effect of the
// chain (on a MIDI track: for a parameter already in the step, or another one); otherwise it
// opens a step of its own.
// Refused, with nothing changed: a value that is not finite ("Effect settings must be
// numbers.", on a MIDI track once the effect is found); a chain that does not exist ("No audio
// track {}.", "No MIDI track {}.", "No bus {}.", and for a tab track "No such effect."); a slot
// past the chain ("No such effect.", on the master "No such effect on the master."); the
// convolution reverb's room of an audio track or bus, which loads a new impulse response from
// the device panel. The room of a tab or MIDI track's reverb is a new reverb: every tab and MIDI
// chain goes to the engine again. An audio track's edit sends its rig plans again; the master's
// value reaches the engine after Docs is released.
base::Result<void> set_effect_param(Docs& docs, const ChainRef& chain, std::uint64_t slot, const std::string& param,
                                    float value);

// The bypass flag of the effect at `slot` of `chain`, refused as `set_effect_param` refuses a
// chain or slot. On an audio track the flag is set in the document and in every history step
// that holds the effect: no step, the document marked changed. On any other chain a changed flag
// is its own step and ends the run of parameter edits.
base::Result<void> set_effect_bypass(Docs& docs, const ChainRef& chain, std::uint64_t slot, bool bypass);

}  // namespace ortle::document
