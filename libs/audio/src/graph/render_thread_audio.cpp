// The rendering thread's state on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {

namespace {

// A plain pointer: reading it on the audio thread needs no initialisation and no allocation.
thread_local RenderThreadState* bound_state = nullptr;

}  // namespace

RenderThreadScope::RenderThreadScope(RenderThreadState& state) noexcept : previous_(bound_state) {
    bound_state = &state;
}

RenderThreadScope::~RenderThreadScope() { bound_state = previous_; }

RenderThreadState* render_thread_state() noexcept { return bound_state; }

}  // namespace ortle::audio
