/*
 * Allocates the state that a RenderThreadScope binds to its thread.
 */
#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {

std::unique_ptr<RenderThreadState> new_render_thread_state() { return std::make_unique<RenderThreadState>(); }

}  // namespace ortle::audio
