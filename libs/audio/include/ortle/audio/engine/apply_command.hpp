#pragma once
// Carrying out one engine command on the rendering thread, between blocks: the output callback
// applies every record it drains before it renders, and offline renders apply the records they
// build themselves. It is the only place where the render state is reconfigured, so every change
// reaches the audio in block order.
//
// An object a command replaces is exchanged into the command's own field, so that the caller
// hands the whole record back to the desktop side to be freed (release.hpp). A refused or
// out-of-range command changes nothing. Takes no lock; allocates only where a command grows a
// per-track list past what is reserved.

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/render_state.hpp"
#include "ortle/audio/player/source_rack.hpp"

namespace ortle::audio {

void apply_engine_command(RenderState& state, EngineCommand& command, SourceRack& rack);

}  // namespace ortle::audio
