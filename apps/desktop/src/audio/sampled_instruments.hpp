#pragma once
// The sampled instruments the pushes and the offline renders build: a user's profile sampler,
// the sample instrument of one file and the drum kit, from libs/sampler. Built-in instruments are
// not there yet: they are refused with "no built-in instrument \"{}\"".

#include <memory>

#include "audio/engine_neighbours.hpp"

namespace ortle::desktop {

// Sample and pad files come already joined to the song's audio folder (resolve_engine_source);
// a name that is not such a full path is refused with "\"{}\" isn't a file of this song's audio
// folder." (for a pad: "pad {}: …").
std::shared_ptr<InstrumentLoaders> sampled_instruments();

}  // namespace ortle::desktop
