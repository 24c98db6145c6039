#pragma once
// The document's part of an effect parameter or bypass edit: the chain an effect owner names, and
// the recording of a changed effect as its own undo step or joined to the last one.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "ortle/document/record.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::document {

// The chain of `owner`: the tab track at its position, the audio or MIDI track of its id (which
// the caller found), or the master's.
project::EffectChain& chain_of(OpenDocument& document, const EffectOwner& owner);

// One change to an effect: `param` set to `value`, or, with `param` empty, the bypass flag set.
struct EffectChange {
    std::string param;  // empty for the bypass flag
    float value = 0;
    bool bypass = false;
};

// The effect with the change made.
project::EffectSpec changed_copy(const project::EffectSpec& stored, const EffectChange& change);

// The joinable-or-new-step rule of the parameter and bypass edits, on the document as it stands:
// writes `changed` over the effect at `slot` of `owner`'s chain, made at `now`. `param` is the
// parameter changed (empty for a bypass flag); the run goes by the effect's id, on a MIDI
// track's chain by `param`. The caller found the effect and saw it change.
void record_effect_change(OpenDocument& document, const EffectOwner& owner, std::size_t slot, std::string_view param,
                          project::EffectSpec changed, std::chrono::steady_clock::time_point now);

// Records the change when it changes the effect at `slot` of the owner's chain (found by the
// caller): the document's part of every parameter and bypass edit. An unchanged effect records
// nothing.
void apply_effect_change(OpenDocument& document, const EffectOwner& owner, std::size_t slot, const EffectChange& change,
                         std::chrono::steady_clock::time_point now);

}  // namespace ortle::document
