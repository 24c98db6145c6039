#include "ortle/audio/graph/render_thread.hpp"

namespace ortle::audio {
namespace {

// A plain pointer: reading it on the audio thread needs no initialisation and no allocation.
thread_local RenderThreadState* bound_state = nullptr;

}  // namespace

std::unique_ptr<RenderThreadState> new_render_thread_state() { return std::make_unique<RenderThreadState>(); }

RenderThreadScope::RenderThreadScope(RenderThreadState& state) noexcept : previous_(bound_state) {
    bound_state = &state;
}

RenderThreadScope::~RenderThreadScope() { bound_state = previous_; }

RenderThreadState* render_thread_state() noexcept { return bound_state; }

}  // namespace ortle::audio
