#pragma once
// The sampled instruments the pushes and the offline renders build: a user's profile sampler,
// the sample instrument of one file, the drum kit and the five built-in instruments (the electric
// piano and the tape instruments), from libs/sampler.

#include <memory>

#include "audio/engine_neighbours.hpp"

namespace ortle::desktop {

// Sample and pad files come already joined to the song's audio folder (resolve_engine_source);
// a name that is not such a full path is refused with "\"{}\" isn't a file of this song's audio
// folder." (for a pad: "pad {}: …").
std::shared_ptr<InstrumentLoaders> sampled_instruments();

}  // namespace ortle::desktop
