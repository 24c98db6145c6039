#pragma once
// What a Target's presets belong to, and the two steps that read and replace the effect chain
// holding a Target's effect. Each takes Docs only for its own step; a change of the chain is one
// undoable change that reaches the audio side and emits `document-changed`.

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "app/document_names.hpp"
#include "args/targets.hpp"
#include "audio/effect_chains.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/effects/effect_spec.hpp"

namespace ortle::desktop {

class Audio;

// Where a Target's presets live: the sub-folder of Presets, the built-in kind (none for a
// plug-in) and a copy of the effect's parameters (empty for a plug-in).
struct PresetScope {
    std::string folder;
    std::optional<std::string> kind;
    std::map<std::string, float> params;
};

// The chain a Target's effect lies in, read in the document (a tab track's position names its
// set-up): "No track {}." (position + 1) past the tab tracks, "A plugin key names no chain." for
// a plug-in key.
base::Result<ChainRef> target_chain_ref(const OpenDocument& document, const targets::Target& target);
// A copy of that chain; the sentences above, or the document's for a chain that does not exist
// ("No audio track {}.", "No MIDI track {}.", "No bus {}.").
base::Result<project::EffectChain> chain_of(const OpenDocument& document, const targets::Target& target);
// The effect's position in its chain (none for a plug-in key).
std::optional<std::size_t> target_position(const targets::Target& target);

// A plug-in key: the folder safe_file_stem("{format} {class}") of the running plug-in (class: its
// cid, else the file stem of its path), else "No plugin is running in slot {}.". A chain
// position, under Docs: "No song is open.", the chain's own sentences, "No such effect." past
// the chain's end, "That slot holds a plugin: use its key." for a plug-in effect; otherwise the
// folder safe_file_stem("builtin {kind}").
base::Result<PresetScope> preset_scope(Docs& docs, const targets::Target& target);

// A copy of the chain holding the Target's effect, under Docs ("No song is open.", the chain's
// sentences).
base::Result<project::EffectChain> target_chain(Docs& docs, const targets::Target& target);

// Stores the changed chain through replace_chain (ortle/document/replace_chain.hpp), a MIDI
// track's followed by the mixer's MIDI track entries; a plug-in key refuses with "A plugin key
// names no chain.".
base::Result<DocumentView> commit_chain(Docs& docs, Audio& audio, const targets::Target& target,
                                        project::EffectChain chain);

}  // namespace ortle::desktop
